// Calculations that read main-window fields by name, afresh at every use.
#pragma once

#include <QString>
#include <functional>

// The current text of a field, by its name; a field that cannot be reached
// fails the step that reads it.
using FieldText = std::function<QString(const char* name)>;
