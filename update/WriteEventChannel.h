#pragma once

#include "update/HID_Write_Thread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/// What the write thread reported, as the message thread receives it.
struct WriteEvent
{
    enum class Kind
    {
        started,     ///< "StepUpdateStart"
        deviceOpen,  ///< "StepFlashWritting": the device is open, blocks follow
        progress,    ///< one or more blocks written (`blocksDone`); fast ones are merged
        finishing,   ///< "StepUpdateWaitToFinish": every block written, `secondsLeft` of the device's finishing time
        finished,    ///< "StepUpdateFinish"
        failed       ///< "StepUpdateFail" with its `cause`
    };

    Kind kind = Kind::started;
    juce::int64 blocksDone = 0;
    int secondsLeft = 0;
    HID_Write_Thread::FailCause cause = HID_Write_Thread::FailCause::writeFailed;
};

/**
    The write thread's named events, turned into WriteEvents and handed to the message thread
    in the order they were sent. Progress is merged: while one progress event waits to be
    delivered, newer ones only update the count it will carry, so a fast device never floods
    the message thread; the last count always arrives before the final event.

    Made and destroyed on the message thread; listens to the thread from construction to
    destruction. Events posted before destruction are dropped.
*/
class WriteEventChannel final : private HID_Write_Thread::Listener
{
public:
    using Receiver = std::function<void (const WriteEvent&)>;

    /// `thread` must outlive this object; `receiver` runs on the message thread.
    WriteEventChannel (HID_Write_Thread& thread, Receiver receiver);
    ~WriteEventChannel() override;

private:
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override;
    void post (WriteEvent event);

    HID_Write_Thread& thread;
    Receiver receiver;
    std::atomic<bool> progressWaiting { false };

    juce::WeakReference<WriteEventChannel>::Master masterReference;
    friend class juce::WeakReference<WriteEventChannel>;
    const juce::WeakReference<WriteEventChannel> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WriteEventChannel)
};
