#pragma once

// Update descriptors and the documents around them: the update hash and payload files, the line
// readers of byte texts, the descriptor reader with its signature checks, the update-script checker,
// the update configuration and the updates list of an FTP updates folder.
#include "update/ByteLines.h"
#include "update/Descriptor.h"
#include "update/DescriptorList.h"
#include "update/ScriptListing.h"
#include "update/ScriptValidator.h"
#include "update/SrcFiles.h"
#include "update/UpdateConfig.h"
#include "update/UpdateHash.h"
