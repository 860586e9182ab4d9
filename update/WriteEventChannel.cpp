#include "update/WriteEventChannel.h"

#include <cstring>

WriteEventChannel::WriteEventChannel (HID_Write_Thread& writeThread, Receiver onEvent)
    : thread (writeThread), receiver (std::move (onEvent))
{
    thread.addListener (this);
}

WriteEventChannel::~WriteEventChannel()
{
    thread.removeListener (this);
    masterReference.clear();
}

void WriteEventChannel::handleUpdateEvent (juce::String name, const void* value, int valueSize)
{
    // Write thread, listener lock held: copy and post.
    std::int32_t number = 0;

    if (value != nullptr && valueSize > 0)
        std::memcpy (&number, value, (size_t) juce::jmin ((int) sizeof (number), valueSize));

    WriteEvent event;

    if (name == "progress")
    {
        // The count of blocks is read when the event is delivered: the newest then.
        if (progressWaiting.exchange (true))
            return;

        event.kind = WriteEvent::Kind::progress;
    }
    else if (name == "StepUpdateStart")         event.kind = WriteEvent::Kind::started;
    else if (name == "StepFlashWritting")       event.kind = WriteEvent::Kind::deviceOpen;
    else if (name == "StepUpdateFinish")        event.kind = WriteEvent::Kind::finished;
    else if (name == "StepUpdateWaitToFinish")
    {
        event.kind = WriteEvent::Kind::finishing;
        event.secondsLeft = (int) number;
    }
    else if (name == "StepUpdateFail")
    {
        event.kind = WriteEvent::Kind::failed;
        event.cause = (HID_Write_Thread::FailCause) number;
    }
    else
    {
        return;
    }

    post (event);
}

void WriteEventChannel::post (WriteEvent event)
{
    juce::MessageManager::callAsync ([weak = self, event]() mutable
    {
        auto* channel = weak.get();

        if (channel == nullptr)
            return;

        if (event.kind == WriteEvent::Kind::progress)
            channel->progressWaiting.store (false);

        // Every event carries the newest count, so that the final one needs no progress before it.
        event.blocksDone = channel->thread.getBlocksWritten();
        channel->receiver (event);
    });
}
