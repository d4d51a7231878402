#pragma once

// Templates built in memory by the tests, element by element.

#include "script/Elements.h"

#include <memory>

namespace testsupport {

// Appends a new element of type T to AParent and gives it.
template <typename T>
T *AddChild(TElements *AParent)
{
    auto child = std::make_unique<T>(AParent);
    T *raw = child.get();
    AParent->Add(std::move(child));
    return raw;
}

// Appends a copy command (Windows source mask below the source folder, target folder) that creates its
// target folder.
inline TCmdCopyFile *AddCopy(TElements *AParent, const QString &ASource, const QString &ATarget)
{
    auto *copy = AddChild<TCmdCopyFile>(AParent);
    copy->SourceFullName = ASource;
    copy->TargetPath = ATarget;
    copy->AutoCreateDirectory = true;
    return copy;
}

} // namespace testsupport
