/*
 * Holds the compiled-in printer table, copies its used rows for the environment record, and looks
 * ids up in that record's list, not in the constant.
 */
#include "ComDevices.h"

#include "ComEnv.h"

namespace com
{
const cw_device cw_device_list[20] = {
    {"Hallwin", "KIV II", "", printer_vendor_id, printer_product_id},
};

std::vector<cw_device> default_device_table()
{
    std::vector<cw_device> table;
    for (const cw_device& d : cw_device_list)
    {
        // Rows without an initialiser are zero, so the copy stops at the second.
        if (d.vid == 0 && d.pid == 0)
            break;
        table.push_back(d);
    }
    return table;
}

const cw_device* get_dev_info(uint16_t vid, uint16_t pid)
{
    for (const cw_device& d : com_env().devices)
        if (d.vid == vid && d.pid == pid)
            return &d;
    return nullptr;
}

} // namespace com
