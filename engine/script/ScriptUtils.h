#pragma once

// The update template unit: conditions, the element tree and the template file.
#include "script/Conditions.h"
#include "script/Elements.h"
#include "script/TemplateFile.h"
