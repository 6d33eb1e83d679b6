#include "app/core/asset_bundle.h"
#include "app/core/http_client_factory.h"
#include "engine/engine_context.h"

#include <QWidget>

// The application's entry point, called by the program once its window and engine view
// exist. The arguments are not used here; later links arrive on the deep-link stream.
extern "C" __attribute__((visibility("default"))) int quorin_app_main(quorin::engine::EngineContext *context)
{
    quorin::AssetBundle::instance().setRoot(context->project().dataDir);
    quorin::AppHttpClientFactory::install();
    if (QWidget *window = context->view()->window())
        window->show();
    return 0;
}
