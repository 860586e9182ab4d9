#pragma once

#include <juce_core/juce_core.h>

#include <libusb.h>

/**
    One USB device opened for bulk transfers: a configuration, an interface and an alternate
    setting are selected, and data moves over that setting's bulk endpoints.

    Owned by whoever makes it; used by one thread at a time; takes no lock. The context must
    outlive the object. Destroying it closes the device.
*/
class UsbBulkDevice final
{
public:
    /// Endpoint value meaning "none".
    static constexpr juce::uint8 noEndpoint = 0xFF;

    /// Location value that, given as both bus number and device address, matches any location.
    static constexpr juce::uint8 anyLocation = 0xFF;

    explicit UsbBulkDevice (libusb_context* context);
    ~UsbBulkDevice();

    /// Looks for the first device with these ids (and, unless both location values are
    /// anyLocation, this bus number and device address) and opens it, closing a device left
    /// open before. True when a matching device was found: the handle is then set only when
    /// it could also be opened (see getHandle). False when none matched.
    bool open (juce::uint16 vendorId, juce::uint16 productId, juce::uint8 busNumber, juce::uint8 deviceAddress);

    /// Closes the device; the handle is cleared.
    void close();

    /// Makes configuration 1 active when it is not and claims interface 0, detaching a kernel
    /// driver first when one is bound. When the active configuration cannot be read the device
    /// is closed. True when interface 0 was claimed.
    bool prepareDefaultInterface();

    /// Selects configuration `configurationIndex` (0-based; only set on devices with more than
    /// one), claims interface `interfaceIndex` and sets `alternateSetting` (only on interfaces
    /// with more than one; otherwise their single setting is used). On success the endpoint
    /// list holds that setting's endpoint addresses, the out endpoint is the first address
    /// 0x00-0x0F, the in endpoint the first 0x80-0x8F (noEndpoint when there is none), and the
    /// configuration's fields are kept. On failure the configuration copy is cleared.
    bool selectInterface (int configurationIndex, int interfaceIndex, int alternateSetting);

    /// Makes `address` the out endpoint (0x00-0x0F) or the in endpoint (0x80-0x8F) when it
    /// stands in the endpoint list; any other address changes nothing.
    void setEndpoint (juce::uint8 address);

    /// One bulk transfer: the number of bytes moved, or a negative libusb error code.
    int bulkTransfer (juce::uint8 endpoint, juce::uint8* data, int length, unsigned int timeoutMs);

    /// bulkTransfer on the out or the in endpoint.
    int writeBulk (juce::uint8* data, int length, unsigned int timeoutMs);
    int readBulk (juce::uint8* data, int length, unsigned int timeoutMs);

    //==============================================================================
    libusb_device_handle* getHandle() const noexcept                      { return handle; }
    const libusb_device_descriptor& getDeviceDescriptor() const noexcept  { return deviceDescriptor; }
    /// The selected configuration's own fields (its interface and extra pointers are null);
    /// all zero until a selection succeeds and after one fails.
    const libusb_config_descriptor& getConfiguration() const noexcept     { return configuration; }
    const juce::Array<juce::uint8>& getEndpoints() const noexcept                     { return endpoints; }
    juce::uint8 getInEndpoint() const noexcept                                  { return inEndpoint; }
    juce::uint8 getOutEndpoint() const noexcept                                 { return outEndpoint; }

private:
    bool activateConfiguration (int configurationIndex);
    bool claimAndSet (const libusb_config_descriptor&, int interfaceIndex, int alternateSetting);
    void takeEndpoints (const libusb_interface_descriptor&);

    libusb_context* const context;
    libusb_device_handle* handle = nullptr;
    libusb_device_descriptor deviceDescriptor {};
    libusb_config_descriptor configuration {};
    juce::Array<juce::uint8> endpoints;
    juce::uint8 inEndpoint = noEndpoint;
    juce::uint8 outEndpoint = noEndpoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UsbBulkDevice)
};
