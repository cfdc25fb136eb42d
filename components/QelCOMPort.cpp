/*
 * Builds the port's worker with the given opener; destroying the port destroys the worker.
 */
#include "components/QelCOMPort.h"

TQelCOMPort::TQelCOMPort(platform::TSerialOpener opener)
    : thread_(std::make_unique<TQelCOMThread>(std::move(opener)))
{
}

TQelCOMPort::~TQelCOMPort() = default;
