#include "ui/NativeAlerts.h"

void testsupport::watchNativeAlerts()                     {}
juce::StringArray testsupport::nativeAlertTitles()        { return {}; }
void testsupport::forgetNativeAlerts()                    {}
