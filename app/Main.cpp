#include "app/VEKDFUUpdaterApplication.h"

START_JUCE_APPLICATION (VEKDFUUpdaterApplication)
