/*
 * Opens a USB device by its ids, selects an interface on it and moves bulk data through the
 * endpoints found there. The handle set by open() is what the later steps test, and while it is
 * null both selection and transfers fail. selectInterface() must succeed before readBulk() and
 * writeBulk() have endpoints to use. prepareDefaultInterface() claims an interface but picks no
 * endpoints.
 */
#include "UsbBulkDevice.h"

namespace
{
    // Bit 7 of an endpoint address gives the direction: 0x02 is out, 0x81 is in. noEndpoint, 0xFF,
    // lies in neither range.
    bool isOutAddress (juce::uint8 address)  { return address <= 0x0F; }
    bool isInAddress (juce::uint8 address)   { return address >= 0x80 && address <= 0x8F; }
}

UsbBulkDevice::UsbBulkDevice (libusb_context* c) : context (c) {}

UsbBulkDevice::~UsbBulkDevice()
{
    close();
}

bool UsbBulkDevice::open (juce::uint16 vendorId, juce::uint16 productId, juce::uint8 busNumber, juce::uint8 deviceAddress)
{
    close();

    // Both values must be anyLocation to match anywhere; one alone is compared like an ordinary
    // number.
    const auto anywhere = busNumber == anyLocation && deviceAddress == anyLocation;
    libusb_device** list = nullptr;
    // On failure libusb returns a negative count, which skips the loop and ends as "not found".
    const auto count = (int) libusb_get_device_list (context, &list);
    bool found = false;

    for (int i = 0; i < count && ! found; ++i)
    {
        libusb_device_descriptor descriptor {};

        if (list[i] == nullptr || libusb_get_device_descriptor (list[i], &descriptor) != LIBUSB_SUCCESS)
            continue;

        if (descriptor.idVendor != vendorId || descriptor.idProduct != productId)
            continue;

        if (! anywhere && (libusb_get_bus_number (list[i]) != busNumber
                            || libusb_get_device_address (list[i]) != deviceAddress))
            continue;

        if (libusb_open (list[i], &handle) != LIBUSB_SUCCESS)
            handle = nullptr;

        // Kept even when opening failed, so the descriptor can still be read for a device that was
        // found but has no handle.
        deviceDescriptor = descriptor;
        found = true;
    }

    // The 1 also drops the list's reference to each device; an opened handle holds a reference of
    // its own, so its device stays valid.
    if (list != nullptr)
        libusb_free_device_list (list, 1);

    return found;
}

void UsbBulkDevice::close()
{
    if (handle != nullptr)
        libusb_close (handle);

    // Clearing the handle makes a second close harmless, which open() and the destructor rely on.
    handle = nullptr;
}

bool UsbBulkDevice::prepareDefaultInterface()
{
    if (handle == nullptr)
        return false;

    int active = 0;

    if (libusb_get_configuration (handle, &active) != LIBUSB_SUCCESS)
    {
        close();
        return false;
    }

    // Set only when it differs, because setting the configuration already in use makes the system
    // do a light reset of the device.
    if (active != 1 && libusb_set_configuration (handle, 1) != LIBUSB_SUCCESS)
        return false;

    // A bound kernel driver has to be detached before the claim can succeed. Negative codes, such
    // as "not supported", reach the default and nothing is claimed.
    switch (libusb_kernel_driver_active (handle, 0))
    {
        case 1:  return libusb_detach_kernel_driver (handle, 0) == LIBUSB_SUCCESS
                          && libusb_claim_interface (handle, 0) == LIBUSB_SUCCESS;
        case 0:  return libusb_claim_interface (handle, 0) == LIBUSB_SUCCESS;
        default: return false;
    }
}

bool UsbBulkDevice::selectInterface (int configurationIndex, int interfaceIndex, int alternateSetting)
{
    libusb_config_descriptor* config = nullptr;

    // The order matters: the configuration must be active before its descriptor is read, and the
    // descriptor is needed to check the indexes. When an early step fails, config stays null.
    const auto selected = handle != nullptr
                       && activateConfiguration (configurationIndex)
                       && libusb_get_active_config_descriptor (libusb_get_device (handle), &config) == LIBUSB_SUCCESS
                       && config != nullptr
                       && claimAndSet (*config, interfaceIndex, alternateSetting);

    configuration = {};

    if (selected)
    {
        // This copies only the plain fields. The interface and extra data belong to config, freed
        // below, so pointers to them would dangle.
        configuration = *config;
        configuration.interface = nullptr;
        configuration.extra = nullptr;
        configuration.extra_length = 0;
    }

    if (config != nullptr)
        libusb_free_config_descriptor (config);

    return selected;
}

bool UsbBulkDevice::activateConfiguration (int configurationIndex)
{
    const auto numConfigurations = (int) deviceDescriptor.bNumConfigurations;

    if (numConfigurations <= 1)
        return true;

    // The index plus one is used as the configuration's value, so index 0 selects configuration 1;
    // this fits devices that number theirs from 1 upwards.
    return configurationIndex >= 0 && configurationIndex < numConfigurations
        && libusb_set_configuration (handle, configurationIndex + 1) == LIBUSB_SUCCESS;
}

bool UsbBulkDevice::claimAndSet (const libusb_config_descriptor& config, int interfaceIndex, int alternateSetting)
{
    // The index serves both as the position in the descriptor's array and as the interface number
    // claimed, so the range is checked before either use.
    if (interfaceIndex < 0 || interfaceIndex >= config.bNumInterfaces
         || libusb_claim_interface (handle, interfaceIndex) != LIBUSB_SUCCESS)
        return false;

    const auto& interface = config.interface[interfaceIndex];

    if (interface.num_altsetting < 1)
        return false;

    // A single setting needs no selection: it is the one in use, whatever was asked for.
    auto settingIndex = 0;

    if (interface.num_altsetting > 1)
    {
        if (alternateSetting < 0 || alternateSetting >= interface.num_altsetting
             || libusb_set_interface_alt_setting (handle, interfaceIndex, alternateSetting) != LIBUSB_SUCCESS)
            return false;

        settingIndex = alternateSetting;
    }

    // Reached only when every step has worked, so a failed selection leaves the earlier endpoint
    // list and choices in place.
    takeEndpoints (interface.altsetting[settingIndex]);
    return true;
}

void UsbBulkDevice::takeEndpoints (const libusb_interface_descriptor& setting)
{
    endpoints.clearQuick();
    inEndpoint = noEndpoint;
    outEndpoint = noEndpoint;

    for (int e = 0; e < setting.bNumEndpoints; ++e)
    {
        const auto address = setting.endpoint[e].bEndpointAddress;
        endpoints.add (address);

        // The first address of each direction wins: 0x81, 0x02, 0x83 give in 0x81 and out 0x02,
        // and 0x83 is used only after setEndpoint() picks it.
        if (outEndpoint == noEndpoint && isOutAddress (address))
            outEndpoint = address;

        if (inEndpoint == noEndpoint && isInAddress (address))
            inEndpoint = address;
    }
}

void UsbBulkDevice::setEndpoint (juce::uint8 address)
{
    if (! endpoints.contains (address))
        return;

    if (isOutAddress (address))
        outEndpoint = address;
    else if (isInAddress (address))
        inEndpoint = address;
}

int UsbBulkDevice::bulkTransfer (juce::uint8 endpoint, juce::uint8* data, int length, unsigned int timeoutMs)
{
    if (handle == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;

    int transferred = 0;
    const auto result = libusb_bulk_transfer (handle, endpoint, data, length, &transferred, timeoutMs);
    // A failed transfer returns just the error code, even if some bytes had moved before a
    // timeout. Zero is a success that moved nothing.
    return result == LIBUSB_SUCCESS ? transferred : result;
}

int UsbBulkDevice::writeBulk (juce::uint8* data, int length, unsigned int timeoutMs)
{
    return bulkTransfer (outEndpoint, data, length, timeoutMs);
}

int UsbBulkDevice::readBulk (juce::uint8* data, int length, unsigned int timeoutMs)
{
    return bulkTransfer (inEndpoint, data, length, timeoutMs);
}
