/*
 * Answers the alert interface with nothing: no watching, empty lists, nothing to forget.
 */
#include "ui/NativeAlerts.h"

void testsupport::watchNativeAlerts()                     {}
juce::StringArray testsupport::nativeAlertTitles()        { return {}; }
juce::StringArray testsupport::nativeAlertMessages()      { return {}; }
void testsupport::forgetNativeAlerts()                    {}
