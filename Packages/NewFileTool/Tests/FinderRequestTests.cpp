/*
 * Tests FinderRequest's JSON coding of a request and of an action alone. It covers round trips in
 * a fixed compact form, escaped slashes and exact times, and the clock-to-date conversion. It also
 * checks lenient reading of null and unknown keys, the error kind each malformed text yields, and
 * that writing refuses what reading refuses. Further tests cover how a non-UTF-8 item is named in
 * an error and which fields equality compares. The helpers `decoded` and `encoded` turn an error
 * into a test failure and return an empty value, so later checks in the same case still run.
 */
#include <gtest/gtest.h>

#include "NewFileTool/Core/FinderRequest.h"

using json = nlohmann::json;
using Kind = FinderRequestCodingError::Kind;

namespace {
// Builds a request time from a count of seconds.
FinderRequest::Date at(double seconds) {
    return FinderRequest::Date{seconds};
}

// On an error this records the text and its description, then returns a default request so the
// comparison that follows fails instead of dereferencing null.
FinderRequest decoded(const std::string& text) {
    auto result = FinderRequest::decode(text);
    if (auto* e = std::get_if<FinderRequestCodingError>(&result)) ADD_FAILURE() << text << ": " << e->description;
    auto* r = std::get_if<FinderRequest>(&result);
    return r ? *r : FinderRequest{};
}

// Same as `decoded`, for writing; an error yields an empty string.
std::string encoded(const FinderRequest& request) {
    auto result = FinderRequest::encode(request);
    if (auto* e = std::get_if<FinderRequestCodingError>(&result)) ADD_FAILURE() << e->description;
    auto* s = std::get_if<std::string>(&result);
    return s ? *s : std::string{};
}
}  // namespace

TEST(FinderRequest, EveryActionSurvivesARoundTripAndIsWrittenInItsFixedForm) {
    struct Case {
        FinderRequest request;
        json expected;
    };
    // The cases cover every action, a non-ASCII path, an empty cut list, a missing folder path, a
    // negative time and the empty payload objects.
    const Case cases[] = {
        {{FinderRequest::NewFile{"docx"}, "/home/ann/Documents", at(787'000'000.25)},
         json::parse(
             R"({"action":{"newFile":{"kindID":"docx"}},"folderPath":"/home/ann/Documents","submittedAt":787000000.25})")},
        {{FinderRequest::Cut{{"/a/b", "/c_d/é"}}, std::nullopt, at(1.5)},
         json::parse(R"({"action":{"cut":{"paths":["/a/b","/c_d/é"]}},"submittedAt":1.5})")},
        {{FinderRequest::Cut{{}}, std::nullopt, at(0)}, json::parse(R"({"action":{"cut":{"paths":[]}},"submittedAt":0})")},
        {{FinderRequest::Paste{true}, "/x", at(-3.125)},
         json::parse(R"({"action":{"paste":{"intoOpenWindow":true}},"folderPath":"/x","submittedAt":-3.125})")},
        {{FinderRequest::PasteMerging{}, "/x", at(2)},
         json::parse(R"({"action":{"pasteMerging":{}},"folderPath":"/x","submittedAt":2})")},
        {{FinderRequest::OpenTerminal{}, "/", at(3)},
         json::parse(R"({"action":{"openTerminal":{}},"folderPath":"/","submittedAt":3})")},
    };
    for (const auto& c : cases) {
        const std::string text = encoded(c.request);
        // Comparing parsed JSON ignores key order and slash escaping; the next two checks then
        // require compact output with no spaces or newlines.
        EXPECT_EQ(json::parse(text), c.expected) << text;
        EXPECT_EQ(text.find(' '), std::string::npos) << "compact output: " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        const FinderRequest back = decoded(text);
        EXPECT_EQ(back, c.request) << text;
        // Writing the decoded request again must give the same bytes, so the written form is
        // fixed.
        EXPECT_EQ(encoded(back), text);
        // The action is also written and read on its own.
        auto actionText = std::get<std::string>(FinderRequest::encode(c.request.action));
        EXPECT_EQ(json::parse(actionText), c.expected["action"]);
        EXPECT_EQ(std::get<FinderRequest::Action>(FinderRequest::decodeAction(actionText)), c.request.action);
    }
}

TEST(FinderRequest, SlashesAreEscapedAndTimesKeepTheirFraction) {
    // Nine fractional digits are more than a double keeps exactly; the check is that the double
    // read back equals the one written.
    const FinderRequest request{FinderRequest::NewFile{"txt"}, "/home/ann", at(787'654'321.123456789)};
    const std::string text = encoded(request);
    // The writer escapes each slash as `\/`.
    EXPECT_NE(text.find(R"("folderPath":"\/home\/ann")"), std::string::npos) << text;
    EXPECT_EQ(decoded(text).submittedAt, request.submittedAt);
    // Unescaped slashes read the same.
    EXPECT_EQ(decoded(R"({"action":{"newFile":{"kindID":"txt"}},"folderPath":"/home/ann","submittedAt":1})").folderPath,
              "/home/ann");
}

TEST(FinderRequest, ClockTimesCountFromTheFirstOfJanuary2001) {
    using namespace std::chrono;
    // Unix time 978307200 maps to 0, and 60.5 s after it maps to 60.5.
    EXPECT_EQ(FinderRequest::date(Clock::TimePoint{seconds{978'307'200}}).count(), 0.0);
    EXPECT_EQ(FinderRequest::date(Clock::TimePoint{seconds{978'307'260} + milliseconds{500}}).count(), 60.5);
}

TEST(FinderRequest, ReadingFollowsTheFileRules) {
    // Null and missing folder paths are both absent; unknown keys are ignored;
    // the contents of the empty payloads are ignored.
    EXPECT_EQ(decoded(R"({"action":{"openTerminal":{}},"folderPath":null,"submittedAt":5})").folderPath, std::nullopt);
    // An extra key inside an empty payload and an unknown top-level key are both ignored.
    EXPECT_EQ(decoded(R"({"action":{"pasteMerging":{"extra":1}},"submittedAt":5,"other":"x"})").action,
              FinderRequest::Action{FinderRequest::PasteMerging{}});
    // An unknown key next to one known action is ignored, whereas two known actions, or only
    // unknown ones, fail with a wrong key count.
    EXPECT_EQ(decoded(R"({"action":{"cut":{"paths":["/a"]},"unknown":{}},"submittedAt":5})").action,
              FinderRequest::Action{FinderRequest::Cut{{"/a"}}});
    // Key order in the object does not matter.
    EXPECT_EQ(decoded(R"({"submittedAt":7,"action":{"paste":{"intoOpenWindow":false}}})").submittedAt, at(7));
}

TEST(FinderRequest, BadFilesFailWithTheRightError) {
    struct Case {
        const char* text;
        Kind kind;
        const char* description;  // checked when given
    };
    // Unparsable text, an out-of-range number and a path that breaks the path rules give
    // dataCorrupted; a wrong JSON type or a wrong number of action keys gives typeMismatch; a
    // missing required key gives keyNotFound.
    const Case cases[] = {
        {"not json", Kind::dataCorrupted, nullptr},
        {"[]", Kind::typeMismatch, nullptr},
        {R"({"submittedAt":1})", Kind::keyNotFound, nullptr},
        {R"({"action":{"openTerminal":{}}})", Kind::keyNotFound, nullptr},
        {R"({"action":{"openTerminal":{}},"submittedAt":"1"})", Kind::typeMismatch, nullptr},
        {R"({"action":{"openTerminal":{}},"submittedAt":true})", Kind::typeMismatch, nullptr},
        {R"({"action":{"openTerminal":{}},"submittedAt":1e400})", Kind::dataCorrupted, nullptr},
        {R"({"action":{},"submittedAt":1})", Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"action":{"other":{}},"submittedAt":1})", Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"action":{"cut":{"paths":[]},"paste":{"intoOpenWindow":true}},"submittedAt":1})", Kind::typeMismatch,
         "Invalid number of keys found, expected one."},
        {R"({"action":"newFile","submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"openTerminal":[]},"submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"newFile":{}},"submittedAt":1})", Kind::keyNotFound, nullptr},
        {R"({"action":{"newFile":{"kindID":3}},"submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"cut":{"paths":"/a"}},"submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"cut":{"paths":["/a",1]}},"submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"paste":{"intoOpenWindow":"yes"}},"submittedAt":1})", Kind::typeMismatch, nullptr},
        {R"({"action":{"paste":{}},"submittedAt":1})", Kind::keyNotFound, nullptr},
        {R"({"action":{"openTerminal":{}},"folderPath":5,"submittedAt":1})", Kind::typeMismatch, nullptr},
        // Paths from outside must be plain absolute paths.
        {R"({"action":{"openTerminal":{}},"folderPath":"relative/dir","submittedAt":1})", Kind::dataCorrupted, nullptr},
        {R"({"action":{"openTerminal":{}},"folderPath":"","submittedAt":1})", Kind::dataCorrupted, nullptr},
        {R"({"action":{"openTerminal":{}},"folderPath":"/a/../etc","submittedAt":1})", Kind::dataCorrupted, nullptr},
        {R"({"action":{"openTerminal":{}},"folderPath":"/a\u0000b","submittedAt":1})", Kind::dataCorrupted, nullptr},
        {R"({"action":{"cut":{"paths":["/a","b"]}},"submittedAt":1})", Kind::dataCorrupted, nullptr},
        {R"({"action":{"cut":{"paths":["/a/./b"]}},"submittedAt":1})", Kind::dataCorrupted, nullptr},
    };
    for (const auto& c : cases) {
        auto result = FinderRequest::decode(c.text);
        auto* e = std::get_if<FinderRequestCodingError>(&result);
        // Any text that decodes without an error stops the whole test here.
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->kind, c.kind) << c.text << ": " << e->description;
        // The description is compared only for the wrong-key-count cases, where its exact wording
        // is fixed.
        if (c.description) {
            EXPECT_EQ(e->description, c.description) << c.text;
        }
    }
}

TEST(FinderRequest, WritingRefusesWhatReadingWouldRefuse) {
    // These are the writing counterparts of the read errors: a relative path, a path with "..",
    // invalid UTF-8, and an infinite time, which matches the unreadable 1e400.
    const FinderRequest refused[] = {
        {FinderRequest::OpenTerminal{}, "relative", at(1)},
        {FinderRequest::Cut{{"/ok", "/../x"}}, std::nullopt, at(1)},
        {FinderRequest::NewFile{"txt"}, "/home/\xff\xfe", at(1)},  // not UTF-8
        {FinderRequest::NewFile{"txt"}, "/x", at(std::numeric_limits<double>::infinity())},
    };
    for (const auto& r : refused) EXPECT_TRUE(std::holds_alternative<FinderRequestCodingError>(FinderRequest::encode(r)));
}

TEST(FinderRequest, AnItemWhoseNameIsNotUTF8IsNamedInTheError) {
    struct Case {
        FinderRequest request;
        std::string item;
    };
    // In the expected names, each invalid sequence appears as the replacement character U+FFFD
    // (bytes EF BF BD); the encoded surrogate's three bytes become three of them.
    const Case cases[] = {
        {{FinderRequest::Cut{{"/home/ann/ok.txt", "/home/ann/caf\xe9.txt"}}, std::nullopt, at(1)},
         "/home/ann/caf\xEF\xBF\xBD.txt"},
        {{FinderRequest::Paste{false}, "/home/ann/\xc3(dir", at(1)}, "/home/ann/\xEF\xBF\xBD(dir"},
        {{FinderRequest::OpenTerminal{}, "/srv/\xed\xa0\x80", at(1)},
         "/srv/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& c : cases) {
        const auto encoded = FinderRequest::encode(c.request);
        const auto* e = std::get_if<FinderRequestCodingError>(&encoded);
        ASSERT_NE(e, nullptr) << c.item;
        // The error carries the offending item on its own and also quotes it in its description.
        EXPECT_EQ(e->item, c.item);
        EXPECT_NE(e->description.find(c.item), std::string::npos) << e->description;
    }
    // Valid multi-byte names travel.
    EXPECT_TRUE(std::holds_alternative<std::string>(FinderRequest::encode(
        FinderRequest{FinderRequest::Cut{{"/home/ann/caf\xc3\xa9 \xf0\x9f\x93\x81"}}, "/\xe2\x82\xac", at(1)})));
}

TEST(FinderRequest, EqualityComparesEveryField) {
    const FinderRequest base{FinderRequest::Cut{{"/a", "/b"}}, "/f", at(1)};
    EXPECT_EQ(base, (FinderRequest{FinderRequest::Cut{{"/a", "/b"}}, "/f", at(1)}));
    // The order of the cut paths counts, so the same paths reversed are a different request.
    EXPECT_NE(base, (FinderRequest{FinderRequest::Cut{{"/b", "/a"}}, "/f", at(1)}));
    EXPECT_NE(base, (FinderRequest{FinderRequest::Cut{{"/a", "/b"}}, std::nullopt, at(1)}));
    // Times differing by a thousandth of a second are unequal, since there is no tolerance.
    EXPECT_NE(base, (FinderRequest{FinderRequest::Cut{{"/a", "/b"}}, "/f", at(1.001)}));
    EXPECT_NE(FinderRequest::Action{FinderRequest::Paste{true}}, FinderRequest::Action{FinderRequest::Paste{false}});
    EXPECT_NE(FinderRequest::Action{FinderRequest::PasteMerging{}}, FinderRequest::Action{FinderRequest::OpenTerminal{}});
}
