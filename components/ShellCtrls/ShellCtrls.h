#pragma once

// The shell controls: folder items of the file system, the change notifier, the folder tree, the folder list
// and the folder combo box.
#include "ItemIdLists.h"
#include "NaturalOrder.h"
#include "ShellChangeNotifier.h"
#include "ShellComboBox.h"
#include "ShellFolder.h"
#include "ShellListModel.h"
#include "ShellListView.h"
#include "ShellTreeView.h"
