// What the generator writes for a condition must pass the update-script checker that reads it back.
#include "script/Conditions.h"
#include "update/ScriptValidator.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The pools may hold unusable entries, because the test skips a condition that the generator
// refuses. Too many of them would push the number of written expressions under the minimum checked
// at the end.
const char *const Operators[] = {"=", "<>", "<", "<=", ">", ">=", "==", "!=", "", " =", "=>"};
const char *const Platforms[] = {"x64", "X32", "x86", "64", " x64", ""};
const char *const Versions[] = {"1.2.3.4", " 1 . 2 .3.4 ", "01.2.3.4", "99989.0.0.1", "1.2.3",   "6.1",
                                "10",      "1.2.3.4.5",    "",         "6 . 1 ",      "0.0.0.0", "10 .0 ",
                                "1..2"};
// The bytes C3 A4 are one UTF-8 letter, which is why Pick decodes with fromUtf8 and not as
// Latin-1.
const char *const Paths[] = {".\\a.dll",
                             "\\bin\\app.exe",
                             ".\\a \"q\".dll",
                             ".\\with space\\x.exe",
                             ".\\*.dll",
                             ".\\a<b>.dll",
                             "..\\x",
                             "C:\\x",
                             ".\\\xC3\xA4.dll",
                             ".\\x|y",
                             ".\\dir\\",
                             "\"",
                             "plain.txt",
                             ".\\a;b#c,d.dll",
                             ""};
const char *const Languages[] = {"EN",  "eng", "SKY", "slo",     "Cz",  "cze",
                                 "PLK", "de",  "HUN", "English", " EN", ""};

// The pool size is deduced from the array, so entries can be added without other changes. The
// engine is passed by reference because a copy would repeat the same draws on each call.
template <size_t N>
QString Pick(std::mt19937 &Random, const char *const (&Pool)[N])
{
    // Both bounds of the distribution are inclusive, hence N - 1.
    return QString::fromUtf8(Pool[std::uniform_int_distribution<size_t>(0, N - 1)(Random)]);
}

// Row 0, the lookup's result for no match, is drawn as well, so some names come from outside the
// real systems.
QString PickOS(std::mt19937 &Random)
{
    const int row = std::uniform_int_distribution<int>(0, OSCount - 1)(Random);
    switch (std::uniform_int_distribution<int>(0, 3)(Random)) {
    case 0:
        return QLatin1String(OSDisplayNames[row]);
    case 1:
        // The draw of 0 to 3 relies on each row having at least four variants.
        return QLatin1String(OSNameVariants[row][std::uniform_int_distribution<int>(0, 3)(Random)]);
    case 2:
        // Blanks and the characters the table lookup ignores, in odd places.
        return QStringLiteral("  ") +
               QString::fromLatin1(OSDisplayNames[row]).replace(u' ', QStringLiteral("   ")) +
               QStringLiteral(" (_) ");
    // The lookup does not skip a hyphen, unlike the characters added in the case above, so this
    // suffix changes the name being looked up.
    default:
        return QLatin1String(OSDisplayNames[row]) + QStringLiteral("-x");
    }
}

// Draws one of 13 condition kinds with equal chance and fills it from the pools. A new kind needs
// both a case and a higher upper bound, or it is never drawn.
std::unique_ptr<TCondition> RandomCondition(std::mt19937 &Random)
{
    const bool neg = Random() & 1;
    switch (std::uniform_int_distribution<int>(0, 12)(Random)) {
    case 0:
        return std::make_unique<TConditionOSPlatform>(neg, Pick(Random, Operators), Pick(Random, Platforms));
    case 1:
        return std::make_unique<TConditionAppVer>(neg, Pick(Random, Operators), Pick(Random, Versions));
    case 2:
        // The order in which the arguments are evaluated is up to the compiler, so one seed can
        // give different conditions on different toolchains.
        return std::make_unique<TConditionFileVer>(neg, Pick(Random, Paths), Pick(Random, Operators),
                                                   Pick(Random, Versions));
    case 3:
        return std::make_unique<TConditionProductVer>(neg, Pick(Random, Paths), Pick(Random, Operators),
                                                      Pick(Random, Versions));
    case 4:
        return std::make_unique<TConditionFileExists>(neg, Pick(Random, Paths));
    case 5:
        return std::make_unique<TConditionDirExists>(neg, Pick(Random, Paths));
    case 6:
        return std::make_unique<TConditionFileDirExists>(neg, Pick(Random, Paths));
    case 7:
        return std::make_unique<TConditionOS>(neg, Pick(Random, Operators), PickOS(Random));
    case 8:
        return std::make_unique<TConditionOSVer>(neg, Pick(Random, Operators), Pick(Random, Versions));
    case 9:
        return std::make_unique<TConditionLanguage>(neg, Pick(Random, Operators), Pick(Random, Languages));
    case 10:
        return std::make_unique<TConditionIsServer>(neg);
    case 11:
        return std::make_unique<TConditionIsNotebook>(neg);
    default:
        return std::make_unique<TConditionIsWorkstation>(neg);
    }
}

} // namespace

TEST(ConditionsAndScriptChecker, EveryWrittenExpressionPassesTheChecker)
{
    // The fixed seed makes a failure repeat on the same build. The standard fixes the engine's
    // output but not the distributions' algorithm, so another standard library may draw other
    // cases.
    std::mt19937 random(20261217);
    int written = 0;
    for (int i = 0; i < 4000; ++i) {
        const auto condition = RandomCondition(random);
        QString expression, error;
        // A refusal is not a failure here: only expressions that the generator agrees to write
        // must satisfy the checker.
        if (condition->GetUpdateScriptExpression(nullptr, TSrcDirInfo(), expression, error) != sgerOK)
            continue;
        ++written;
        bool value = true;
        QString reason;
        // Only acceptance is tested; what comes back in value is not compared. The message shows
        // the encoded condition, its expression and the checker's reason, which is enough to
        // rebuild the case without replaying the random draws.
        EXPECT_TRUE(ValidateCondition(expression, value, reason))
            << condition->EncodeToString().toStdString() << " -> " << expression.toStdString() << ": "
            << reason.toStdString();
        // And the template text of the condition reads back to the same condition.
        QString decodeError;
        const auto decoded = TCondition::InitFromString(condition->EncodeToString(), decodeError);
        // This has to be an ASSERT, since decoded is dereferenced next and a null pointer would
        // crash the run.
        ASSERT_TRUE(decoded) << decodeError.toStdString();
        QString again;
        EXPECT_EQ(decoded->GetUpdateScriptExpression(nullptr, TSrcDirInfo(), again, decodeError), sgerOK);
        // Equality of the two conditions is judged by their script text: a field lost in encoding
        // shows up only if it changes the expression.
        EXPECT_EQ(again, expression);
    }
    // The pools give plenty of valid conditions of every kind.
    EXPECT_GT(written, 1000);
}
