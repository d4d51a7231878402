#pragma once

#include <QStringView>

// The order in which the views list names, as people read them: letters compare without regard to case and
// runs of digits compare by their value, so "file2" comes before "file10" and "File1" beside "file1". Names
// that are equal so far are told apart by fewer leading zeros first, then by plain code-unit order, so the
// order is total and only equal names compare equal. Negative, zero or positive as for strcmp.
int NaturalCompareText(QStringView A, QStringView B);
