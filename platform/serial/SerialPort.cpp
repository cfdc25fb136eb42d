/*
 * Gives the serial port interface its virtual destructor, so a port deleted through a base pointer
 * runs its own clean-up.
 */
#include "platform/serial/SerialPort.h"

namespace platform {

TSerialPort::~TSerialPort() = default;

}  // namespace platform
