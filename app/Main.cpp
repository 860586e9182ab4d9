#include "app/VEKDFUUpdaterApplication.h"
#include "kit/util/StandardStreams.h"

// START_JUCE_APPLICATION, with the standard streams made safe before anything is opened.
JUCE_CREATE_APPLICATION_DEFINE (VEKDFUUpdaterApplication)

extern "C" JUCE_MAIN_FUNCTION
{
    openClosedStandardStreams();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
