#include "SystemLog.h"

#include <windows.h>

namespace
{

WORD eventTypeOf (SystemLog::Priority priority)
{
    switch (priority)
    {
        case SystemLog::Priority::error:   return EVENTLOG_ERROR_TYPE;
        case SystemLog::Priority::warning: return EVENTLOG_WARNING_TYPE;
        case SystemLog::Priority::info:    break;
    }

    return EVENTLOG_INFORMATION_TYPE;
}

} // namespace

bool SystemLog::send (const Entry& entry)
{
    // An unregistered source still logs (the viewer then says the text's format is unknown).
    const auto source = ::RegisterEventSourceW (nullptr, entry.identifier.toWideCharPointer());

    if (source == nullptr)
        return false;

    // One insertion string: the message, then a line per field, for the source's "%1" text.
    auto text = entry.message;

    for (auto& [name, value] : entry.fields)
        text << "\r\n" << name << "=" << value;

    const auto wide = text.toWideCharPointer();
    LPCWSTR strings[] = { wide };
    const auto reported = ::ReportEventW (source, eventTypeOf (entry.priority), 0, static_cast<DWORD> (entry.eventId), nullptr,
                                          1, 0, strings, nullptr);
    ::DeregisterEventSource (source);
    return reported != FALSE;
}
