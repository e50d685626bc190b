#pragma once
// What the App gives the program's plain tasks: the services structs of src/app filled in from
// the running App, its window and its tray. The App must outlive every task that holds them.

#include "app/self_update.h"
#include "app/setup.h"

namespace velmora {

class App;

SetupServices setup_services(App& app);

SelfUpdateServices self_update_services(App& app);

}  // namespace velmora
