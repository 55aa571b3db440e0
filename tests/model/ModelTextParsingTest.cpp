// The model file's text is parsed with its long strings lifted past
// nlohmann's lexer; the result must be exactly what a plain parse gives: the
// same document (so the same weights), or the same error at the same place.
#include "model/ModelFiles.h"
#include "model/ModelJson.h"
#include "model/ReferenceMath.h"
#include "spectral/model/ModelDocument.h"
#include <gtest/gtest.h>
#include <optional>
#include <random>

using json = nlohmann::json;

namespace
{

void expectSameAsPlainParse (const std::string& text, const std::string& what)
{
    std::optional<json> plain;
    std::string plainError;
    try
    {
        plain = json::parse (text);
    }
    catch (const json::parse_error& error)
    {
        plainError = error.what();
    }

    try
    {
        const json lifted = nn::parseModelDocument (text);
        if (! plain)
            ADD_FAILURE() << what << ": parsed, though a plain parse fails with " << plainError;
        else if (lifted != *plain)
            ADD_FAILURE() << what << ": the document differs from a plain parse's";
    }
    catch (const json::parse_error& error)
    {
        EXPECT_EQ (error.what(), plainError) << what;
    }
}

// Weights in long and short chunks beside every kind of string the lifting
// must leave to the lexer: keys (with space before the colon), escapes,
// UTF-8, empty strings.
std::string mixedText()
{
    ModelJson model;
    model.input ("in", { 4 })
         .layer ("Dense", "dense", { { "units", 100 }, { "use_bias", true }, { "activation", "relu" } }, { { "in", 0 } })
         .weights ("dense", "weights", reference::randomValues (400, 1), 1024)
         .weights ("dense", "bias", reference::randomValues (100, 2), 100)
         .output ("dense");
    return R"({ "plain key" : "plain value", "escaped\u0041key": "tab\tand \"quote\" and \\", "utf8": "caf\u00e9 café",)"
           R"( "list": ["QUJD", "", 1.5, null, true, [""]], "model" :)" + model.document().dump (1, '\t') + "}";
}

} // namespace

TEST (ModelTextParsing, ShippedFilesGiveThePlainParsersDocument)
{
    for (const char* file : { "noise_reduction.json", "equalisation.json" })
    {
        const auto text = readSourceFile (std::string ("resources/models/") + file);
        if (! text)
            GTEST_SKIP() << "resources/models/" << file << " is not there yet (written by the exporter in training/)";
        expectSameAsPlainParse (*text, file);
    }
}

TEST (ModelTextParsing, DamagedTextGivesThePlainParsersDocumentOrError)
{
    const std::string valid = mixedText();
    expectSameAsPlainParse (valid, "undamaged");

    const std::string replacements = "\"\\:,=A/{}[] \t\n\x01\xc3\xff";
    std::mt19937 generator (11);
    for (int variant = 0; variant < 4000; ++variant)
    {
        std::string text = valid;
        const size_t position = generator() % text.size();
        text[position] = replacements[generator() % replacements.size()];
        if (variant % 8 == 0)
            text.resize (position); // a truncated file
        expectSameAsPlainParse (text, "damage at " + std::to_string (position) + ": " + text.substr (position > 20 ? position - 20 : 0, 40));
    }
}
