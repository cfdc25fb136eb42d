// orvhost: the receiver-control host that plug-ins and quenda's applets talk to.
#include "host/HostRun.h"

int main(int argc, char** argv)
{
    HostRun run(argc, argv);
    return run.exec();
}
