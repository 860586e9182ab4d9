#include "device/UsbPort.h"

#include <windows.h>
// The property keys are defined here rather than taken from a library.
#include <initguid.h>
#include <cfgmgr32.h>
#include <devpkey.h>

#include <string>
#include <vector>

namespace
{

/// CM_Get_Device_Interface_PropertyW (Windows 8 and later), looked up when first needed: a
/// cfgmgr32 without it (Wine's, an older Windows) leaves the port unknown instead of ending the
/// program at the first call, as a link-time import would.
using InterfacePropertyFunction = CONFIGRET (WINAPI*) (LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);

InterfacePropertyFunction interfacePropertyFunction()
{
    static const auto function = []
    {
        auto* library = GetModuleHandleW (L"cfgmgr32.dll");

        if (library == nullptr)
            library = LoadLibraryW (L"cfgmgr32.dll");

        return library != nullptr
            ? reinterpret_cast<InterfacePropertyFunction> (reinterpret_cast<void*> (GetProcAddress (library, "CM_Get_Device_Interface_PropertyW")))
            : nullptr;
    }();

    return function;
}

/// A string property (DEVPROP_TYPE_STRING or, for lists, the first of DEVPROP_TYPE_STRING_LIST)
/// as `ask` gives it; empty when there is none.
template <typename Ask>
juce::String firstString (Ask ask)
{
    DEVPROPTYPE type = 0;
    ULONG size = 0;

    if (ask (&type, nullptr, &size) != CR_BUFFER_SMALL || size < sizeof (WCHAR))
        return {};

    std::vector<WCHAR> buffer (size / sizeof (WCHAR) + 2, 0);
    size = static_cast<ULONG> ((buffer.size() - 2) * sizeof (WCHAR));

    if (ask (&type, reinterpret_cast<PBYTE> (buffer.data()), &size) != CR_SUCCESS
         || (type != DEVPROP_TYPE_STRING && type != DEVPROP_TYPE_STRING_LIST))
        return {};

    // The buffer ends in two zeros whatever the system wrote: the first string ends at the first.
    return juce::String (buffer.data());
}

juce::String devNodeString (DEVINST node, const DEVPROPKEY& key)
{
    return firstString ([&] (DEVPROPTYPE* type, PBYTE data, ULONG* size)
    {
        return CM_Get_DevNode_PropertyW (node, &key, type, data, size, 0);
    });
}

} // namespace

juce::String usbPortOf (const juce::String& hidPath)
{
    // hidapi's path on Windows is the HID interface path, "\\?\HID#VID_...#{guid}".
    const auto interfaceProperty = interfacePropertyFunction();

    if (! hidPath.startsWith ("\\\\") || interfaceProperty == nullptr)
        return {};

    const auto instanceId = firstString ([&] (DEVPROPTYPE* type, PBYTE data, ULONG* size)
    {
        return interfaceProperty (hidPath.toWideCharPointer(), &DEVPKEY_Device_InstanceId, type, data, size, 0);
    });

    std::wstring id (instanceId.toWideCharPointer());
    DEVINST node = 0;

    if (id.empty() || CM_Locate_DevNodeW (&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
        return {};

    // Up from the HID collection to the USB device itself; an interface of a composite device
    // ("USB\VID_...&PID_...&MI_00\...") is on the way, not the device.
    for (int depth = 0; depth < 8; ++depth)
    {
        DEVINST parent = 0;

        if (CM_Get_Parent (&parent, node, 0) != CR_SUCCESS)
            return {};

        node = parent;

        const auto parentId = devNodeString (node, DEVPKEY_Device_InstanceId);

        if (! parentId.startsWithIgnoreCase ("USB\\") || parentId.containsIgnoreCase ("&MI_"))
            continue;

        const auto locationPath = devNodeString (node, DEVPKEY_Device_LocationPaths);
        return locationPath.isNotEmpty() ? locationPath : devNodeString (node, DEVPKEY_Device_LocationInfo);
    }

    return {};
}
