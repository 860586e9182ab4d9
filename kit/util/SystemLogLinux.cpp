#include "SystemLog.h"

#include <dlfcn.h>
#include <sys/uio.h>

#include <string>

namespace
{

using SendFunction = int (*) (const struct iovec*, int);

/// sd_journal_sendv, from libsystemd opened once, on the first entry; null without the library.
SendFunction journalSend()
{
    static const SendFunction send = []
    {
        void* library = ::dlopen ("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<SendFunction> (::dlsym (library, "sd_journal_sendv")) : nullptr;
    }();

    return send;
}

/// A field name the journal takes: upper-case letters, digits and underscores, not first a digit
/// or an underscore, at most 64 characters.
bool isFieldName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= 64 && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
           && ! juce::String ("0123456789_").containsChar (name[0]);
}

} // namespace

bool SystemLog::send (const Entry& entry)
{
    const auto send = journalSend();

    if (send == nullptr)
        return false;

    // Values may hold any bytes: the journal's protocol carries each field with its length.
    std::vector<std::string> fields;
    fields.push_back ("MESSAGE=" + entry.message.toStdString());
    fields.push_back ("MESSAGE_ID=" + entry.messageId.toStdString());
    fields.push_back ("PRIORITY=" + std::to_string (static_cast<int> (entry.priority)));
    fields.push_back ("SYSLOG_IDENTIFIER=" + entry.identifier.toStdString());

    for (auto& [name, value] : entry.fields)
        if (isFieldName (name))
            fields.push_back (name.toStdString() + "=" + value.toStdString());

    std::vector<iovec> vectors;

    for (auto& field : fields)
        vectors.push_back ({ const_cast<char*> (field.data()), field.size() });

    return send (vectors.data(), static_cast<int> (vectors.size())) >= 0;
}
