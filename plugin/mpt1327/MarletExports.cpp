// The four functions the host looks up in libmarlet.so.
#include "plugin/mpt1327/MPT1327Form.h"
#include "plugin/frame/OrvPluginExports.h"

ORV_PLUGIN_EXPORTS(TMPT1327Form, "MPT1327", TMPT1327Form::kDatabaseName)
