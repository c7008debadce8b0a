#include "helix.h"

#include "../shell/app.h"

void installHelix(App&)
{
}
