#include "app/root/app_entry.h"
#include "app/root/modules.h"
#include "engine/engine_context.h"

// The application's entry point, called by the program once its window and engine view
// exist. The arguments are not used here; later links arrive on the deep-link stream.
extern "C" __attribute__((visibility("default"))) int quorin_app_main(quorin::engine::EngineContext *context)
{
    return quorin::root::startApp(*context, quorin::root::appModules());
}
