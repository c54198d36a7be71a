#pragma once

namespace com
{
// Result of every transport call; the numbers travel to the connection layer unchanged.
enum com_errno
{
    COM_SUCCESS = 0,
    COM_UNKNOWN_ERROR = 1,
    COM_INVALID_ARGS = 2,
    COM_INIT_LIB_FAILURE = 3,
    COM_LIST_DEVICES_FAILURE = 4,
    COM_CONNECT_FAILURE = 5,
    COM_INVALID_INFO = 6,
    COM_UNKNOWN_USB_DEVICE = 7,
    COM_ACCESS_FAILURE = 8,
    COM_TIMEOUT = 9,
    COM_DISCONNECTED = 10,
    COM_ENDPOINT_HALTED = 11,
    COM_OVERFLOW = 12,
    COM_EXECUTE_FAILURE = 13,
    COM_FILE_FAILURE = 14,
    COM_CANCELED = 15,
    COM_OUT_OF_SPACE = 16,
    COM_CONTROL_REFUSED = 17,
    // The file to upload is not the one announced or checked: it ended early, went on past
    // its announced size, or its bytes differ from those checked.
    COM_FILE_CHANGED = 18,
    // The printer did not answer a print's selection, which may have started the print; it
    // answered the stop that followed.
    COM_PRINT_STOPPED = 19,
    // Neither the selection nor the stop that followed was answered: the printer may print.
    COM_PRINT_UNCHECKED = 20,
    // What the printer took of a file that was not to stay on it (an upload that did not end
    // whole, a print turned down) may be left under the print's name: its emptying was not
    // answered.
    COM_FILE_LEFT = 21,
    // The file to upload is not the one checked, as its size told before anything went: the
    // printer was sent nothing, and what it held under the print's name is as it was.
    COM_FILE_CHANGED_UNSENT = 22,
    // A file an upload left open was not touched: the printer was printing or busy, or showed
    // a print file selected, so the name may now hold a file other than the part left.
    COM_FILE_IN_USE = 23,
    // The printer was not idle (it prints, holds a print selected or paused, works at its
    // panel, reports an error) when read right before the open of a print's upload, where
    // nothing of the upload went and the printer's files are as they were, or before the
    // selection, where the file is whole on the printer, not selected.
    COM_PRINTER_BUSY = 24,
    // As COM_PRINTER_BUSY, where the printer's state was not told: nothing is acted on.
    COM_PRINTER_STATE_UNREAD = 25,
    // Another printer, by serial number or MAC, answers at the address of a new link made
    // inside an upload: the upload ends, and nothing of it is sent to that printer.
    COM_PRINTER_CHANGED = 26,
    // A new link made inside an upload reached a printer that, like the first one, tells
    // neither serial number nor MAC: it cannot be known for the same printer. It was sent only
    // the greeting; nothing of the upload went to it.
    COM_PRINTER_UNKNOWN = 27,
    // A file this program would have emptied (a print turned down, an upload that did not end
    // whole) was left on the printer as it was: the printer was not idle, or did not tell what
    // it was doing, right before the emptying, so nothing was sent.
    COM_FILE_KEPT = 28,
    // The printer answered the selection with a file of that name whose size is not the size
    // sent: its file is not this one. The print the selection started was stopped, and the
    // printer answered the stop; nothing else was sent.
    COM_OTHER_FILE = 29,
    // A continue of a paused print was not sent: read right before it, the printer showed no
    // print paused (it prints again, stopped, or reports an error).
    COM_NOT_PAUSED = 30,
    // The stop of a print named by its file was not sent: read right before it, the printer
    // showed no print of that file (it was ready, printed or held another file, or ran a print
    // without naming its file).
    COM_NOT_THAT_PRINT = 31,
};

// Texts of codes 0 to 16; 17 and above have none.
extern const char* const com_error_str[17];

} // namespace com
