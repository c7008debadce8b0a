#include "setup.h"

#include "../shell/app.h"

void installSetup(App&)
{
}
