/*
 * Returns the one shared TAppletServices, made on the first call and kept for the program's life.
 */
#include "suite/host/AppletPorts.h"

TAppletServices& AppletServices()
{
    static TAppletServices services;
    return services;
}
