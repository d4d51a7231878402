#pragma once

// Image lists that load the program's icons at the size of the form that shows them, with disabled and
// hot looks.
#include "ZRKImageList/CustomImageList.h"
#include "ZRKImageList/Icons.h"
#include "ZRKImageList/ImageList.h"
#include "ZRKImageList/ImageListResource.h"
