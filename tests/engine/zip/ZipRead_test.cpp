// Driven by ZipRead_test.py: loads archives made by other tools and hostile
// inputs, and reports what the engine makes of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "engine/zip/AzStore.h"
#include "engine/zip/AzZipTyp.h"
#include "platform/FileSearch.h"
#include "tests/support/DriverEnv.h"

namespace {

using driver::Env;

// Renders each byte as two lowercase hex digits, high nibble first, so names, comments and
// messages holding quotes, control bytes or non-ASCII text reach the JSON line unchanged; e.g.
// byte 0xE9 becomes "e9", and an empty string stays empty.
String Hex(const String& s) {
    static const char digits[] = "0123456789abcdef";
    String out;
    // Iterating as unsigned char keeps c >> 4 within 0..15 for bytes above 127, so the digit index
    // is never negative.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

String ItemJson(TAzZipItem* item) {
    char buf[512];
    // The format stops with the JSON object still open, so the byte-string fields can be hexed and
    // appended below without passing through the fixed buffer.
    std::snprintf(buf, sizeof buf,
                  "{\"name\": \"%s\", \"csize\": %ld, \"usize\": %ld, \"crc\": %lu, \"date\": %u, "
                  "\"time\": %u, \"method\": %u, \"flag\": %u, \"offset\": %lu, \"extattr\": %lu, "
                  "\"intattr\": %u, \"made_by\": %u, \"needed\": %u, ",
                  Hex(item->GetFileName()).c_str(), static_cast<long>(item->GetCompressedSize()),
                  static_cast<long>(item->GetUncompressedSize()), static_cast<unsigned long>(item->GetCRC32()),
                  item->GetLastModFileDate(), item->GetLastModFileTime(),
                  static_cast<unsigned>(item->GetCompressionMethod()), item->GetGeneralPurposeBitFlag(),
                  static_cast<unsigned long>(item->GetRelativeOffset()),
                  static_cast<unsigned long>(item->GetExternalFileAttributes()), item->GetInternalFileAttributes(),
                  item->GetVersionMadeBy(), item->GetVersionNeededToExtract());
    // Extra field, file comment and disk file name are hexed like the name; the closing brace is
    // added here.
    return String(buf) + "\"extra\": \"" + Hex(item->GetExtraField()) + "\", \"comment\": \"" +
           Hex(item->GetFileComment()) + "\", \"disk\": \"" + Hex(item->DiskFileName()) + "\"}";
}

// How a load (or save) ended, as one line for the script.
void PrintOutcome(const String& file, const char* stage, const std::exception* e, TAzZipArchive* a) {
    // With no exception the line reads outcome "ok", code 0 and an empty message.
    String kind = "ok", message;
    TAzErrorClass cls = ecOther;
    int32_t code = 0;
    if (e) {
        // AzConvertException fills the class and numeric code; only the code is printed.
        AzConvertException(*e, cls, code);
        // "engine" marks exceptions derived from EAzException, "plain" any other std::exception.
        kind = dynamic_cast<const EAzException*>(e) ? "engine" : "plain";
        message = e->what();
    }
    // Items and status print as -1 when no archive object is passed.
    std::printf("QVRESULT {\"file\": \"%s\", \"stage\": \"%s\", \"outcome\": \"%s\", \"code\": %d, "
                "\"message\": \"%s\", \"items\": %d, \"status\": %d}\n",
                Hex(file).c_str(), stage, kind.c_str(), code, Hex(message).c_str(),
                a ? a->GetItemCount() : -1, a ? static_cast<int>(a->Status()) : -1);
}

}  // namespace

// Lists an archive's items and comment, then saves it unchanged.
TEST(ZipReadDriver, ListArchive) {
    const String zip = Env("QV_ZIP");
    // Without the variable the test skips, so a plain test run passes it by.
    if (zip.empty()) GTEST_SKIP() << "run by ZipRead_test.py";
    TAzZipArchive archive(zip, fmOpenReadWrite | fmShareDenyWrite);
    archive.Load();
    String items;
    for (int32_t i = 0; i < archive.GetItemCount(); ++i)
        items += (i ? ", " : "") + ItemJson(archive.GetItem(i));
    std::printf("QVRESULT {\"comment\": \"%s\", \"stub\": %lu, \"exe\": %d, \"items\": [%s]}\n",
                Hex(archive.GetZipFileComment()).c_str(), static_cast<unsigned long>(archive.StubSize()),
                archive.IsExecutable() ? 1 : 0, items.c_str());
    // Saves the loaded archive with no changes made.
    archive.Save();
}

// Loads an archive, adds one file to it and saves.
TEST(ZipReadDriver, AddAndSave) {
    const String zip = Env("QV_ZIP"), src = Env("QV_SRC");
    if (zip.empty()) GTEST_SKIP() << "run by ZipRead_test.py";
    TAzZipArchive archive(zip, fmOpenReadWrite | fmShareDenyWrite);
    archive.InsertHelper = AzStoreItem;
    archive.Load();
    archive.AddFiles(src, 0);
    archive.Save();
}

// Loads every file of a folder; a load that works is followed by a forced full
// rewrite, a load that fails by a save that must write nothing.
TEST(ZipReadDriver, LoadEach) {
    const String dir = Env("QV_DIR");
    if (dir.empty()) GTEST_SKIP() << "run by ZipRead_test.py";
    std::vector<String> names;
    TSearchRec rec;
    // FindFirst and FindNext return 0 while a match is found; the names are collected first and
    // processed afterwards.
    if (FindFirst(dir + "\\*", 0, rec) == 0) {
        do names.push_back(rec.Name);
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    // Sorting makes the output order independent of the order in which the directory is
    // enumerated.
    std::sort(names.begin(), names.end());
    for (const String& name : names) {
        // Each file gets a fresh archive object, so one failed load leaves nothing behind for the
        // next.
        std::unique_ptr<TAzZipArchive> archive(new TAzZipArchive(dir + "\\" + name, fmOpenReadWrite | fmShareDenyWrite));
        archive->InsertHelper = AzStoreItem;
        try {
            archive->Load();
            PrintOutcome(name, "load", nullptr, archive.get());
        } catch (const std::exception& e) {
            PrintOutcome(name, "load", &e, archive.get());
            // A failed load must leave the archive invalid and empty.
            EXPECT_EQ(archive->Status(), asInvalid) << name;
            EXPECT_EQ(archive->GetItemCount(), 0) << name;
            // Marking it dirty makes Save try to write, which lets the test check that an invalid
            // archive writes nothing.
            archive->SetIsDirty(true);
            archive->Save();    // must write nothing
            EXPECT_THROW(archive->ExtractFiles("*"), EAzNoArchive) << name;
            // Skips the forced rewrite, which only applies to loads that succeeded.
            continue;
        }
        try {
            // Forces a full rewrite even though nothing changed.
            archive->SetIsDirty(true);
            archive->Save();
            PrintOutcome(name, "save", nullptr, archive.get());
        } catch (const std::exception& e) {
            // A failed save is only reported; it does not fail the test.
            PrintOutcome(name, "save", &e, archive.get());
        }
    }
}
