#pragma once

#include <libusb.h>

/** Measures the bulk throughput of the kit's test device (vendor id 0x9527, product id
    0x0084, configuration 0, interface 0, alternate setting 0, out endpoint 0x02, in endpoint
    0x86): writes 256 MiB in 16 MiB transfers, then reads 256 MiB, printing
    "out speed %.2f MB/s @ %.2f MB\r" and "in speed ..." lines to standard output at most
    every 500 ms and once more at the end of each phase ("read error %d \n" when a read
    fails). MB are MiB; only bytes actually moved are counted. Prints nothing without the
    device. Runs on the calling thread for as long as the transfers take.
*/
void runBulkSpeedTest (libusb_context* context);
