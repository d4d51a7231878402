#pragma once

// The update template unit: conditions, the element tree, the template file and the generator that
// turns a template into an update descriptor.
#include "script/Conditions.h"
#include "script/CopyGenerator.h"
#include "script/Elements.h"
#include "script/Generator.h"
#include "script/TemplateFile.h"
