#include "app/DisplayRefresh.h"

// X11 windows repaint without help.
DisplayRefresh::DisplayRefresh() = default;
DisplayRefresh::~DisplayRefresh() = default;
