#pragma once

#include <cstdint>
#include <vector>

namespace com
{
// One printer model the USB layer accepts.
struct cw_device
{
    char manufacturer[132];
    char product[132];
    char description[132];
    uint16_t vid;
    uint16_t pid;
};

// The USB ids of this edition's printer. Placeholders, like the catalogue's product ids,
// until the release configuration supplies the real ones.
constexpr uint16_t printer_vendor_id = 0x7F00;
constexpr uint16_t printer_product_id = 0x7F06;

// The compiled-in table: up to 20 entries, ended by one whose ids are both 0.
extern const cw_device cw_device_list[20];

// The entries of cw_device_list before its end.
std::vector<cw_device> default_device_table();

// The entry of the table in use (com_env().devices) with these ids, or null.
const cw_device* get_dev_info(uint16_t vid, uint16_t pid);

} // namespace com
