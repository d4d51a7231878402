// Decodes arbitrary text as a template condition. A condition that decodes must encode to a text that
// decodes to the same condition, and the script expression it gives must pass the script checker.
#include "script/Conditions.h"
#include "update/ScriptValidator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QString error;
    (void)TCondition::InitFromString(text, error);
    auto condition = TCondition::InitFromStringEx(text, error, false);
    if (!condition)
        return 0;
    const QString encoded = condition->EncodeToString();
    auto again = TCondition::InitFromStringEx(encoded, error, false);
    if (!again || again->EncodeToString() != encoded)
        __builtin_trap();
    (void)condition->GetDisplayText();
    QString expression;
    // No source folder: a version named by a source file is refused before any file is touched.
    // What the generator would write must pass the update-script checker.
    if (condition->GetUpdateScriptExpression(nullptr, TSrcDirInfo(), expression, error) == sgerOK) {
        bool value = false;
        if (!ValidateCondition(expression, value, error))
            __builtin_trap();
    }
    TConditions list;
    list.Add(std::move(condition));
    TConditions copy;
    copy.Copy(&list);
    if (copy.Count() != 1)
        __builtin_trap();
    return 0;
}
