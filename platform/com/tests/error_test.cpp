/*
 * Tests error numbers, place names, CurrentError's sorting of exceptions, and Reraise, which keeps
 * a failure's number while giving the caller's place as its source.
 */
#include "com/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(ComError, OwnNumbersSitAboveTheObjectBase)
{
    // 2101 is 0x835 and 19004 is 0x4A3C, added to the 0x80040000 base; the cast compares the
    // negative int32 as its unsigned bit pattern.
    EXPECT_EQ(static_cast<uint32_t>(com::ObjectError(2101)), 0x80040835u);
    EXPECT_EQ(static_cast<uint32_t>(com::ObjectError(19004)), 0x80044A3Cu);
}

TEST(ComError, SourcesJoinWithDotsAndAccessorsCarryTheirKind)
{
    EXPECT_EQ(com::Source("brcLocator", "Search", "GetPCFromMapping"), "brcLocator.Search.GetPCFromMapping");
    EXPECT_EQ(com::Source("kstConfig", "Settings", com::GetAccessor("StartupLogin")),
              "kstConfig.Settings.StartupLogin (Get)");
    EXPECT_EQ(com::LetAccessor("ProcessInline"), "ProcessInline (Let)");
}

TEST(ComError, CarriesNumberSourceAndDescription)
{
    try {
        throw com::Error(com::ObjectError(2104), "brcLocator.Compare.MatchFile", "Unknown property type: 9");
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), com::ObjectError(2104));
        EXPECT_EQ(e.Source(), "brcLocator.Compare.MatchFile");
        // what() is the description, handed to runtime_error by the constructor.
        EXPECT_STREQ(e.what(), "Unknown property type: 9");
    }
}

TEST(ComError, CurrentErrorKeepsOwnErrorsAndNamesOthers)
{
    // CurrentError must run inside a catch block, so the lambda calls it from its handler; the
    // fallback Error shows only if raise throws nothing.
    const auto caught = [](auto &&raise) {
        try {
            raise();
        } catch (...) {
            return com::CurrentError();
        }
        return com::Error(0, "", "nothing raised");
    };
    const auto own = caught([] { throw com::Error(com::ObjectError(2099), "a.b.c", "Unable to load data"); });
    EXPECT_EQ(own.Number(), com::ObjectError(2099));
    EXPECT_EQ(own.Source(), "a.b.c");
    // std::bad_alloc is caught before the std::exception branch and becomes OutOfMemoryError.
    EXPECT_EQ(caught([] { throw std::bad_alloc(); }).Number(), com::OutOfMemoryError);
    const auto other = caught([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(other.Number(), com::UnspecifiedError);
    EXPECT_EQ(other.Description(), "disk full");
    // An int is no std::exception and falls to the catch-all: UnspecifiedError.
    EXPECT_EQ(caught([] { throw 42; }).Number(), com::UnspecifiedError);
}

TEST(ComError, ReraiseNamesThePlaceCalledAndKeepsTheNumber)
{
    try {
        // The thrown source is replaced with the place Reraise names; number and description stay.
        com::Reraise("kstData", "Store", "ReadData",
                     [] { throw com::Error(com::ObjectError(2099), "kstData.Store.Decrypt", "Unable to load data"); });
        ADD_FAILURE() << "no error";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), com::ObjectError(2099));
        EXPECT_EQ(e.Source(), "kstData.Store.ReadData");
        EXPECT_EQ(e.Description(), "Unable to load data");
    }
    try {
        // The describe callback sees the converted error: bad_alloc becomes number 7, so the
        // description reads "message 7".
        com::Reraise("kstSOAP", "SOAP", "UserLogin", [] { throw std::bad_alloc(); },
                     [](const com::Error &e) { return "message " + std::to_string(e.Number()); });
        ADD_FAILURE() << "no error";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Source(), "kstSOAP.SOAP.UserLogin");
        EXPECT_EQ(e.Description(), "message 7");
    }
    // Without a failure Reraise returns what f returns.
    EXPECT_EQ(com::Reraise("a", "b", "c", [] { return 42; }), 42);
}
