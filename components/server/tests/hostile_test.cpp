// Hostile replies through the real client and the test server: each is refused with its error,
// within a bounded peak of memory, and without a word from the XML library on the error output.
#include "fixture.h"

#include "unwrap_p.h"

#include "codec/codec.h"
#include "testsupport/laughs.h"
#include "testsupport/memorylimit.h"
#include "testsupport/program.h"
#include "testsupport/tempdir.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kstSOAP::fixture;

constexpr long kPeakBoundKiB = 512 * 1024;

// A net for one call: the large replies are slow on a machine busy with other work, the more so
// under the address sanitizer.
constexpr int32_t kGenerousTimeoutMs = 600'000;

std::string Repeat(std::string_view unit, size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

std::string Plain(const std::string &content)
{
    return "<kst_connect><kst_getapplicationdata>" + content + "</kst_getapplicationdata></kst_connect>";
}

std::string Compressed(const std::string &payload)
{
    return "<kst_connect><kst_getapplicationdata ignore_data=\"0\" compressed=\"1\">" +
           codec::Encoder().Base64Encode(codec::Compressor().Compress(payload)) +
           "</kst_getapplicationdata></kst_connect>";
}

std::string ManyAttributes(size_t count)
{
    std::string element = "<a";
    for (size_t i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=\"\"";
    return element + "/>";
}

struct Outcome {
    std::string said; // "taken", "error <number>", what the details handed on, or why nothing was said
    std::optional<uint64_t> peakKiB;  // the caller's peak memory while it called
    std::optional<uint64_t> grownKiB; // how far that peak rose during the call
    std::string errorOutput;
};

// Makes the call in a program of its own, so that its peak memory is its own and parallel tests do
// not disturb it, and keeps its error output. A program, not a fork of this process: the test
// server's threads run here, and a child forked beside them could wait for ever on a lock one of
// them held at the fork. It is waited for as long as its call may take; with `addressSpace`, the
// call has no more than that.
Outcome CallInAProgram(const testserver::TestServer &server, const char *call, int32_t timeoutMs,
                       std::optional<rlim_t> addressSpace = std::nullopt)
{
    const testsupport::TempDir scratch{"kstSOAP-call"};
    const std::string output = scratch / "output";
    const std::string errors = scratch / "errors";
    std::vector<std::string> command{KSTSOAP_CALL, call, server.Url("/Soap/kstRope.wsdl"), std::to_string(timeoutMs)};
    if (addressSpace)
        command.push_back(std::to_string(*addressSpace));
    Outcome outcome;
    const pid_t child = testsupport::StartProgram(command, errors, output);
    if (child <= 0) {
        outcome.said = "the program could not be started";
        return outcome;
    }
    const std::optional<int> status =
        testsupport::WaitForExit(child, std::chrono::milliseconds(timeoutMs) + testsupport::GenerousWait);
    if (!status) {
        ::kill(child, SIGKILL);
        (void)testsupport::WaitForExit(child);
        outcome.said = "the program did not end within the deadline";
        return outcome;
    }
    outcome.errorOutput = testsupport::TempDir::ReadFile(errors);
    if (*status != 0) {
        outcome.said = "the program ended with " + std::to_string(*status);
        return outcome;
    }
    std::istringstream lines(testsupport::TempDir::ReadFile(output));
    std::string peak, grown;
    std::getline(lines, outcome.said);
    std::getline(lines, peak);
    std::getline(lines, grown);
    if (!peak.empty() && peak != "-")
        outcome.peakKiB = std::stoull(peak);
    if (!grown.empty() && grown != "-")
        outcome.grownKiB = std::stoull(grown);
    return outcome;
}

std::string Said(int32_t number) { return number == 0 ? "taken" : "error " + std::to_string(number); }

struct HostileCase {
    const char *name;
    std::function<std::string()> reply;
    int32_t number; // 0: taken
};

// Regression: a 679 KB compressed reply unpacked to 250 MiB of small elements and took 12 GiB; a
// plain reply whose envelope passed 10 MB was refused with libxml2 writing to the error output.
TEST(HostileReplies, AreRefusedWithinBoundedMemoryAndSilently)
{
    const HostileCase cases[] = {
        {"64 MiB of small elements, compressed", [] { return Compressed("<d>" + Repeat("<a/>", size_t{64} << 20) + "</d>"); },
         kstSOAP::ReplyEnvelopeError},
        // Above the XML library's own bound on one text (10,000,000 bytes), which the result's text is
        // in the SOAP envelope: refused there, as an answer past the SOAP client's cap on its body is.
        {"11 MB of small elements, plain", [] { return Plain(Repeat("<a/>", 11'000'000)); }, soap::ServerFault},
        {"nested 100,000 deep", [] { return Plain(Repeat("<a>", 300'000)); }, kstSOAP::ReplyEnvelopeError},
        {"a million attributes, plain", [] { return Plain(ManyAttributes(1'000'000)); }, soap::ServerFault},
        // The payload's load refuses it, before the parser reads the element: a payload that does
        // not load is the event check's to refuse.
        {"300,000 attributes on one element, compressed", [] { return Compressed(ManyAttributes(300'000)); },
         com::ObjectNotSetError},
        {"the largest small elements taken, compressed",
         [] { return Compressed("<d>" + Repeat("<a b=\"\" c=\"\"/>", kstSOAP::detail::MaxPayload - 64) + "</d>"); }, 0},
        // Its envelope holds 12 MiB of escaped text, above the XML library's own limit.
        {"2 MiB of quotes, plain", [] { return Plain("<d>" + std::string(size_t{2} << 20, '"') + "</d>"); }, 0},
    };
    testserver::TestServer server(ServerOptions());
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReplyBody(c.reply());
        const Outcome outcome = CallInAProgram(server, "application-data", kGenerousTimeoutMs);
        EXPECT_EQ(outcome.said, Said(c.number));
        // Under the address sanitizer the shadow memory and its quarantine make the figure meaningless.
        if (testsupport::kMemoryFiguresMeanSomething) {
            ASSERT_TRUE(outcome.peakKiB) << "the system does not tell the peak";
            EXPECT_LT(*outcome.peakKiB, kPeakBoundKiB);
            RecordProperty(std::string("peak KiB, ") + c.name, std::to_string(*outcome.peakKiB));
        }
        EXPECT_EQ(outcome.errorOutput, "");
    }
}

// The caps on their edge, with the sizes written out: a compressed payload of 4 MiB unpacked, and a
// plain reply of 4 MiB + 64 KiB, are taken; one byte more is refused. The caps count the text the
// bytes read as: regression, they counted the bytes, and a payload in TSCII (up to twelve bytes of
// UTF-8 a byte) of 4 MiB read as 48 MiB.
TEST(ReplyCap, TakenAtTheCapRefusedOneByteAbove)
{
    // The whole text at the given size: an element holding filler.
    const auto sized = [](size_t bytes, const std::string &open, const std::string &close) {
        return open + std::string(bytes - open.size() - close.size(), 'x') + close;
    };
    // The same in TSCII, declared so: its filler the byte 0x82 (four Tamil characters, twelve bytes
    // of UTF-8) again and again.
    const auto tscii = [](size_t textBytes, const std::string &open, const std::string &close) {
        const std::string declared = "<?xml version=\"1.0\" encoding=\"TSCII\"?>" + open;
        const size_t filler = textBytes - declared.size() - close.size();
        return declared + std::string(filler / 12, '\x82') + std::string(filler % 12, 'x') + close;
    };
    const auto encrypted = [](const std::string &bytes) {
        return codec::Encoder().Base64Encode(codec::Encryptor(Keys()).Encrypt(bytes));
    };
    const std::string plainOpen = "<kst_connect><kst_getapplicationdata><d>";
    const std::string plainClose = "</d></kst_getapplicationdata></kst_connect>";
    const struct {
        const char *name;
        std::string reply;
        int32_t number; // 0: taken
    } cases[] = {
        {"payload of 4,194,304 bytes", Compressed(sized(4'194'304, "<d>", "</d>")), 0},
        {"payload of 4,194,305 bytes", Compressed(sized(4'194'305, "<d>", "</d>")), kstSOAP::ReplyEnvelopeError},
        {"plain reply of 4,259,840 bytes", sized(4'259'840, plainOpen, plainClose), 0},
        {"plain reply of 4,259,841 bytes", sized(4'259'841, plainOpen, plainClose), kstSOAP::ReplyEnvelopeError},
        {"payload in TSCII of 4,194,304 bytes read", Compressed(tscii(4'194'304, "<d>", "</d>")), 0},
        {"payload in TSCII of 4,194,305 bytes read", Compressed(tscii(4'194'305, "<d>", "</d>")),
         kstSOAP::ReplyEnvelopeError},
        {"encoded reply in TSCII of 4,259,840 bytes read", encrypted(tscii(4'259'840, plainOpen, plainClose)), 0},
        {"encoded reply in TSCII of 4,259,841 bytes read", encrypted(tscii(4'259'841, plainOpen, plainClose)),
         kstSOAP::ReplyEnvelopeError},
    };
    testserver::TestServer server(ServerOptions());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReplyBody(c.reply);
        int32_t number = 0;
        try {
            auto soap = ClientOf(server);
            soap->SetSOAPTimeout(kGenerousTimeoutMs);
            soap->GetApplicationData(true);
        } catch (const com::Error &e) {
            number = e.Number();
        }
        EXPECT_EQ(number, c.number);
    }
}

// A payload travels escaped in the envelope, so the envelope's own refusal never sees a declaration in
// it: the payload's load refuses it, and nothing of it is handed on. Regression: `URLGetDetails`
// handed the payload on with its declaration, and the client's read of `l_link` turned a reply of
// 369 bytes into a URL of 100,000,000 bytes.
TEST(HostileReplies, APayloadWithADocumentTypeDeclarationIsRefused)
{
    using testsupport::Laughs;
    using testsupport::LaughsDeclaration;
    using testsupport::LaughsReferences;
    const auto details = [](const std::string &declaration, const std::string &link, const std::string &text) {
        return declaration + "<kst_url_getdetails><l l_id=\"7\" l_link=\"" + link + "\"/>" + text +
               "</kst_url_getdetails>";
    };
    const struct {
        const char *name;
        std::string payload;
    } payloads[] = {
        {"nested laughs in the link", details(LaughsDeclaration("kst_url_getdetails", Laughs::Nested), "&lol;", "")},
        {"wide laughs in the link", details(LaughsDeclaration("kst_url_getdetails", Laughs::Wide), LaughsReferences(1000), "")},
        {"wide laughs in the text", details(LaughsDeclaration("kst_url_getdetails", Laughs::Wide), "http://h/", LaughsReferences(1000))},
        {"a bare declaration", details("<!DOCTYPE kst_url_getdetails>", "http://h/", "")},
    };
    const auto packed = [](const std::string &payload, bool encrypted) {
        const std::string inner = encrypted ? codec::Encryptor(Keys()).Encrypt(payload) : codec::Compressor().Compress(payload);
        return std::string("<kst_connect><kst_url_getdetails ignore_data=\"0\" ") +
               (encrypted ? "encrypted" : "compressed") + "=\"1\">" + codec::Encoder().Base64Encode(inner) +
               "</kst_url_getdetails></kst_connect>";
    };
    testserver::TestServer server(ServerOptions());
    for (const auto &p : payloads) {
        for (const bool encrypted : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (encrypted ? ", encrypted" : ", compressed"));
            server.SetReplyBody(packed(p.payload, encrypted));
            // The call, then the client's read of the link, as it resolves a download.
            const Outcome outcome = CallInAProgram(server, "url-details", 60000, rlim_t{512} << 20);
            EXPECT_EQ(outcome.said, Said(com::ObjectNotSetError));
            testsupport::ExpectGrownBelowKiB({outcome.said, outcome.grownKiB}, 64 * 1024);
        }
    }
}

} // namespace
