#pragma once

class QComboBox;

// The serial ports a printer board may sit on, as the firmware and reset dialogs offer them.
class SerialPorts
{
public:
    SerialPorts() = delete;

    // Replaces the entries of `list` with the device paths, in the order listed.
    static void fill(QComboBox& list);
};
