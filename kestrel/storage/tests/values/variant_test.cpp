/*
 * Exercises TKestrelVariant, a typed value kept as raw bytes with a null marker, stored in an
 * inline, heap or borrowed buffer. The cases follow a value from creation and null handling
 * through resizing, text, borrowing, assignment, buffer reuse and moves. They then cover the typed
 * getters and setters, which convert between storage types and report failures as E-coded messages
 * read through Outcome. Later cases check the date and time number helpers, the byte layout and
 * per-item error codes of the stream form, and the mapping to and from dataset::Variant. The last
 * case checks that a derived class can wrap the stream form with fields of its own.
 */
#include "kestrel/storage/values/variant.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel/storage/streams/kestrel_stream.h"
#include "kestrel/storage/tests/values/value_factory.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

TEST(Variant, CreatedNullWithItsType) {
  // Built from a type alone, the value has no buffer, so readers such as AsInteger and
  // CheckNotNull throw E30016 while DataType still reports the type; TextLength gives -1 for null
  // rather than throwing.
  const TKestrelVariant v(ST::kSignedInt32);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), ST::kSignedInt32);
  EXPECT_EQ(v.Data(), nullptr);
  // 255 is the marker a null value carries, the same byte SaveToStream writes for null values.
  EXPECT_EQ(v.NullMarker(), 255);
  EXPECT_EQ(Outcome([&] { v.AsInteger(); }), "E30016 Value is Null");
  EXPECT_EQ(Outcome([&] { v.CheckNotNull(); }), "E30016 Value is Null");
  EXPECT_EQ(v.TextLength(), -1);
}

TEST(Variant, NullExactlyWhenMarkedOrWithoutBuffer) {
  TKestrelVariant v = I32(7);
  EXPECT_FALSE(v.IsNull());
  const uint8_t* buffer = v.Data();
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), ST::kSignedInt32);  // type and buffer stay
  EXPECT_EQ(v.Data(), buffer);
  // A positive SetSize clears the null marker, and the buffer kept by SetNull already holds 4
  // bytes, so nothing is copied and 7 comes back.
  v.SetSize(4);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.AsInteger(), 7);  // the bytes that fit are kept
  // Size zero drops the pointer and marks the value null, unlike SetNull, which kept the buffer.
  v.SetSize(0);
  EXPECT_TRUE(v.IsNull());
  v.SetAsInteger(9);
  // Clear also releases any heap buffer and resets the borrowed flag, so it starts the value over
  // with another type.
  v.Clear(ST::kString);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), ST::kString);
  EXPECT_EQ(v.Size(), 0);
  EXPECT_FALSE(v.Borrowed());
}

TEST(Variant, SetSizeGrowsKeepingTheBytes) {
  TKestrelVariant v = Str("abc");
  // Growing copies min(4, 40) = 4 bytes, terminator included, so the first bytes still read as
  // "abc".
  v.SetSize(40);
  ASSERT_EQ(v.Size(), 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.Data())), "abc");
  // Shrinking keeps the first two bytes but no terminator, so they are checked one by one rather
  // than as a string.
  v.SetSize(2);
  EXPECT_EQ(v.Size(), 2);
  EXPECT_EQ(v.Data()[0], 'a');
  EXPECT_EQ(v.Data()[1], 'b');
}

TEST(Variant, TextFormsAndLengths) {
  TKestrelVariant narrow;
  narrow.SetAsString("abc");
  EXPECT_EQ(narrow.DataType(), ST::kString);
  // A kNone value takes kString from the setter, and Size counts the terminator: 3 + 1 = 4.
  EXPECT_EQ(narrow.Size(), 4);
  EXPECT_EQ(narrow.TextLength(), 3);
  TKestrelVariant wide;
  wide.SetAsWideString(u"abc");
  EXPECT_EQ(wide.DataType(), ST::kWideString);
  // The wide form counts two bytes per unit plus a zero unit: (3 + 1) * 2 = 8.
  EXPECT_EQ(wide.Size(), 8);
  EXPECT_EQ(wide.TextLength(), 3);
  // An empty text is never stored.
  narrow.SetAsString("");
  // The emptied value becomes null but keeps the text type it had.
  EXPECT_TRUE(narrow.IsNull());
  EXPECT_EQ(narrow.DataType(), ST::kString);
  wide.SetAsWideString(u"");
  EXPECT_TRUE(wide.IsNull());
  // Getters read up to the first zero.
  EXPECT_EQ(Bytes(ST::kString, std::string("ab\0cd\0", 6)).AsString(), "ab");
  // Read as 2-byte units, these bytes give 'a' and then a zero unit, so reading ends after one
  // character.
  EXPECT_EQ(Bytes(ST::kWideChar, std::string("a\0\0\0b\0\0\0", 8)).AsWideString(), u"a");
  // TextLength answers from the type and size: a memo counts like narrow text (4 - 1 = 3), while
  // numbers and blobs give -1.
  EXPECT_EQ(I32(5).TextLength(), -1);
  EXPECT_EQ(Bytes(ST::kMemo, std::string("xyz\0", 4)).TextLength(), 3);
  EXPECT_EQ(Bytes(ST::kBlob, std::string("xyz\0", 4)).TextLength(), -1);
}

TEST(Variant, BorrowedBuffersAreNeverWrittenOrFreed) {
  int32_t record[2] = {11, 22};
  TKestrelVariant v;
  // With copy false, the value points straight into the record and is marked borrowed.
  v.SetData(&record[1], 4, false, ST::kSignedInt32);
  EXPECT_TRUE(v.Borrowed());
  EXPECT_EQ(v.Data(), reinterpret_cast<uint8_t*>(&record[1]));
  // Reading needs no copy, because the four borrowed bytes are the integer itself.
  EXPECT_EQ(v.AsInteger(), 22);
  v.SetAsInteger(33);  // replaces the buffer instead of writing into the record
  EXPECT_FALSE(v.Borrowed());
  EXPECT_EQ(record[1], 22);
  EXPECT_EQ(v.AsInteger(), 33);

  TKestrelVariant other;
  other.SetData(&record[0], 4, false, ST::kSignedInt32);
  other.SetSize(4);  // resizing takes an own copy first
  EXPECT_FALSE(other.Borrowed());
  // The value now owns its buffer, and the 4 borrowed bytes were copied across, so it still reads
  // 11.
  EXPECT_NE(other.Data(), reinterpret_cast<uint8_t*>(&record[0]));
  EXPECT_EQ(other.AsInteger(), 11);
}

TEST(Variant, AssignSharesOrCopies) {
  const TKestrelVariant source = Str("shared text that is longer than the inline buffer");
  TKestrelVariant shared;
  // Assign without copy shares the source's pointer and size, so the source must outlive this
  // value.
  shared.Assign(source, false);
  EXPECT_TRUE(shared.Borrowed());
  EXPECT_EQ(shared.Data(), source.Data());
  EXPECT_EQ(shared.Size(), source.Size());
  EXPECT_EQ(shared.DataType(), ST::kString);
  TKestrelVariant copied;
  // With copy, the bytes go into a buffer of the value's own that is equal in content.
  copied.Assign(source, true);
  EXPECT_FALSE(copied.Borrowed());
  EXPECT_NE(copied.Data(), source.Data());
  EXPECT_TRUE(SameValue(copied, source));
  TKestrelVariant null;
  // A null source stays null with its type even when copying, since it has no bytes to take.
  null.Assign(Null(ST::kDate), true);
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.DataType(), ST::kDate);
  // Copies made by the copy constructor own their bytes even from a borrower.
  const TKestrelVariant copy(shared);
  EXPECT_FALSE(copy.Borrowed());
  EXPECT_TRUE(SameValue(copy, source));
}

TEST(Variant, SameSizeWritesReuseTheBuffer) {
  // Writes of the same size into an owned buffer go in place, so the pointer stays put over 100
  // writes of 8 bytes.
  TKestrelVariant v = I64(1);
  const uint8_t* buffer = v.Data();
  for (int64_t i = 0; i < 100; ++i) {
    v.SetAsLargeInt(i);
    ASSERT_EQ(v.Data(), buffer);
  }
  const std::string big(100, 'x');
  // The second 100-byte copy has the same size as the first, so it overwrites the owned buffer in
  // place: Data keeps its address and the last byte becomes 'y'.
  v.SetData(big.data(), 100, true, ST::kBytes);
  const uint8_t* heap = v.Data();
  const std::string other(100, 'y');
  v.SetData(other.data(), 100, true, ST::kBytes);
  EXPECT_EQ(v.Data(), heap);
  EXPECT_EQ(v.Data()[99], 'y');
}

TEST(Variant, MovedValuesKeepTheirBytes) {
  // push_back moves the stored values as the vector grows, mixing integers with texts of 1 to 49
  // characters; each value must read back as it was stored.
  std::vector<TKestrelVariant> values;
  for (int i = 0; i < 50; ++i) {
    values.push_back(i % 2 ? I32(i) : Str(std::string(static_cast<std::size_t>(i), 'a') + "z"));
  }
  for (int i = 0; i < 50; ++i) {
    if (i % 2) {
      EXPECT_EQ(values[static_cast<std::size_t>(i)].AsInteger(), i);
    } else {
      EXPECT_EQ(values[static_cast<std::size_t>(i)].AsString(),
                std::string(static_cast<std::size_t>(i), 'a') + "z");
    }
  }
}

TEST(Variant, GetDataChecksTheCapacity) {
  // 0x01020304 is stored in four bytes, and the checks below expect the low byte first, as on a
  // little-endian host.
  const TKestrelVariant v = I32(0x01020304);
  uint8_t out[4] = {};
  EXPECT_TRUE(v.GetData(out, 4));
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[3], 1);
  // A capacity of -1 skips the size check.
  EXPECT_TRUE(v.GetData(out, -1));
  // A capacity of 3 is less than the value's 4 bytes, so GetData throws before copying.
  EXPECT_EQ(Outcome([&] { v.GetData(out, 3); }), "E20056 Buffer size exceeded");
  // A null value returns false and leaves the destination alone.
  EXPECT_FALSE(Null(ST::kSignedInt32).GetData(out, 4));
}

TEST(Variant, SettersStoreIntoTheValuesOwnType) {
  TKestrelVariant text(ST::kString);
  // The value already has type kString, so the integer is converted to text instead of changing
  // the type.
  text.SetAsInteger(-42);
  EXPECT_EQ(text.DataType(), ST::kString);
  EXPECT_EQ(text.AsString(), "-42");
  TKestrelVariant small(ST::kSignedInt8);
  // 1000 does not fit SIGNEDINT8, so conversion into the value's type fails with E30051.
  EXPECT_EQ(Outcome([&] { small.SetAsInteger(1000); }),
            "E30051 Cannot cast from 'SIGNEDINT32' to 'SIGNEDINT8'");
  small.SetAsInteger(100);
  EXPECT_EQ(small.AsShortInt(), 100);
  TKestrelVariant date(ST::kDate);
  date.SetAsDate(38053.75);  // 2004-03-07 18:00
  // The fraction is dropped: DateTime 0 is day number 693594, so 38053 gives 731647, and AsDate
  // returns the whole day 38053.
  EXPECT_EQ(date.AsDateNumber(), 731647);
  EXPECT_EQ(date.AsDate(), 38053);
  TKestrelVariant time(ST::kTime);
  time.SetAsTime(0.5);
  // Half a day is 86400000 / 2 = 43200000 milliseconds.
  EXPECT_EQ(time.AsTimeNumber(), 43200000);
  TKestrelVariant stamp;
  stamp.SetAsDateTime(38053.5);
  // A kNone value takes the setter's type, here kDateTime, stored as a day number and a
  // millisecond count.
  EXPECT_EQ(stamp.DataType(), ST::kDateTime);
  EXPECT_EQ(stamp.AsDateTimePair().date, 731647);
  EXPECT_EQ(stamp.AsDateTimePair().time, 43200000);
  EXPECT_DOUBLE_EQ(stamp.AsDateTime(), 38053.5);
  TKestrelVariant logical;
  logical.SetAsBoolean(true);
  // true is stored as the 16-bit value -1, so every bit is set.
  EXPECT_EQ(HexOf(logical), "FFFF");
  // Any nonzero logical value reads as true, not only -1.
  EXPECT_TRUE(Raw(ST::kLogical, int16_t{2}).AsBoolean());
  TKestrelVariant extended;
  extended.SetAsExtended(1.0L / 3);
  // Extended values keep 10 bytes whatever the size of long double.
  EXPECT_EQ(extended.Size(), 10);
  EXPECT_EQ(extended.AsExtended(), 1.0L / 3);
  TKestrelVariant money;
  money.SetAsCurrency(1.23456);
  // Currency is rounded to four decimals: 1.23456 * 10000 = 12345.6 rounds to 12346, which gives
  // 1.2346.
  EXPECT_DOUBLE_EQ(money.AsCurrency(), 1.2346);
  // 1e20 lies outside the currency range, so the setter throws E10439.
  EXPECT_EQ(Outcome([&] { money.SetAsCurrency(1e20); }).substr(0, 6), "E10439");
}

TEST(Variant, GettersConvertACopy) {
  const TKestrelVariant text = Str("123");
  // Each getter converts a copy of the text, and the value itself stays kString.
  EXPECT_EQ(text.AsInteger(), 123);
  EXPECT_EQ(text.AsByte(), 123);
  EXPECT_DOUBLE_EQ(text.AsDouble(), 123);
  EXPECT_EQ(text.DataType(), ST::kString);
  EXPECT_EQ(text.AsString(), "123");
  // 4000000000 fits in 64 bits but not in SIGNEDINT32, so AsLargeInt succeeds where AsInteger
  // throws.
  EXPECT_EQ(U32(4000000000u).AsLargeInt(), 4000000000);
  EXPECT_EQ(Outcome([] { U32(4000000000u).AsInteger(); }),
            "E30051 Cannot cast from 'UNSIGNEDINT32' to 'SIGNEDINT32'");
}

TEST(Variant, DateAndTimeNumbers) {
  // A negative DateTime keeps its whole part as the day, so -1.25 is day 693593, one before
  // DateTime 0's 693594.
  EXPECT_EQ(DateTimeToDateNumber(0), 693594);
  EXPECT_EQ(DateTimeToDateNumber(-1.25), 693593);
  EXPECT_EQ(DateNumberToDateTime(693594), 0);
  // 3e9 days cannot be held as a 32-bit day number, so the helper throws ERangeError.
  EXPECT_THROW(DateTimeToDateNumber(3e9), ERangeError);
  // Ties go to the even millisecond.
  EXPECT_EQ(DateTimeToTimeNumber(0.5 / 86400000), 0);
  EXPECT_EQ(DateTimeToTimeNumber(1.5 / 86400000), 2);
  // For -1.25 the time is the absolute fraction: 0.25 * 86400000 = 21600000.
  EXPECT_EQ(DateTimeToTimeNumber(-1.25), 21600000);
  EXPECT_DOUBLE_EQ(TimeNumberToDateTime(43200000), 0.5);
  // 0.9999999999 of a day is 86399999.99 ms, which rounds to 86400000 and carries into the next
  // day, giving day 693595 at time 0.
  const platform::TimeStamp almostMidnight = DateTimeToDateTimePair(0.9999999999);
  EXPECT_EQ(almostMidnight.date, 693595);
  EXPECT_EQ(almostMidnight.time, 0);
  EXPECT_DOUBLE_EQ(DateTimePairToDateTime({693593, 21600000}), -1.25);
}

TEST(Variant, StreamFormRoundTrip) {
  // The values cover numbers, narrow and wide text, a null date, extended, a date-time pair, a
  // logical, a blob with zero bytes inside and a null of type kNone.
  const TKestrelVariant values[] = {
      I32(-5),         Str("text"),
      WStr(u"wide"),   Null(ST::kDate),
      F80(1.0L / 3),   Stamp(731647, 43200000),
      Bool(true),      Bytes(ST::kBlob, std::string("\0\1\2", 3)),
      Null(ST::kNone),
  };
  for (const TKestrelVariant& value : values) {
    TKestrelMemoryStream stream;
    value.SaveToStream(stream);
    stream.SetPosition(0);
    // The target starts as a non-null SIGNEDINT16, so any part of it left behind by the load would
    // show.
    TKestrelVariant loaded = I16(99);
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(SameValue(loaded, value)) << Describe(value);
    EXPECT_FALSE(loaded.Borrowed());
    // Ending at the stream's end shows that the load read exactly what was saved.
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}

TEST(Variant, StreamFormLayout) {
  TKestrelMemoryStream stream;
  I16(0x0102).SaveToStream(stream);
  // The layout is a type byte, marker 0, a 4-byte size of 2 with the low byte first, then the data
  // bytes, also low byte first.
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{6, 0, 2, 0, 0, 0, 2, 1}));
  TKestrelMemoryStream nullStream;
  Null(ST::kString).SaveToStream(nullStream);
  // A null value writes only its type byte and the marker 255, with no size or data.
  EXPECT_EQ(nullStream.Bytes(), (std::vector<uint8_t>{3, 255}));
}

TEST(Variant, ShortStreamsReportTheItemThatFailed) {
  TKestrelMemoryStream full;
  I32(7).SaveToStream(full);
  const std::vector<uint8_t> bytes = full.Bytes();  // 1 + 1 + 4 + 4 bytes
  const struct {
    std::size_t keep;
    int code;
  } cases[] = {{0, 10183}, {1, 10184}, {2, 10185}, {5, 10185}, {6, 10186}, {9, 10186}};
  for (const auto& c : cases) {
    TKestrelMemoryStream cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.keep));
    TKestrelVariant v;
    try {
      v.LoadFromStream(cut);
      ADD_FAILURE() << "no error after " << c.keep << " bytes";
    } catch (const EKestrelException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << c.keep;
    }
  }
  // A damaged size does not make the value allocate it.
  TKestrelMemoryStream huge(std::vector<uint8_t>{3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0});
  TKestrelVariant v;
  EXPECT_EQ(Outcome([&] { v.LoadFromStream(huge); }).substr(0, 6), "E10186");
}

// Accepts the first `limit` bytes, then writes nothing.
class FailingStream : public TKestrelMemoryStream {
 public:
  explicit FailingStream(int32_t limit) : limit_(limit) {}
  // Each Write passes on at most what is left of the limit, so writing comes up short at the first
  // byte past the limit.
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = std::min(count, limit_);
    limit_ -= n;
    return TKestrelMemoryStream::Write(buffer, n);
  }

 private:
  // The count of bytes still allowed; it falls to 0 and stays there.
  int32_t limit_;
};

TEST(Variant, ShortWritesReportTheItemThatFailed) {
  const struct {
    int32_t limit;
    int code;
  } cases[] = {{0, 10179}, {1, 10180}, {2, 10181}, {6, 10182}, {8, 10182}};
  for (const auto& c : cases) {
    FailingStream stream(c.limit);
    try {
      I32(7).SaveToStream(stream);
      ADD_FAILURE() << "no error at " << c.limit;
    } catch (const EKestrelException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << c.limit;
      // The message also carries the stream position where writing stopped.
      EXPECT_NE(error.Text().find("Cannot write to stream. Position = "), std::string::npos);
    }
  }
}

TEST(Variant, FromPlatformVariant) {
  using dataset::Variant;
  const struct {
    Variant in;
    const char* expected;
  } cases[] = {
      {Variant::FromSmallint(-3), "SIGNEDINT16 -3"},
      {Variant::FromInteger(70000), "SIGNEDINT32 70000"},
      {Variant::FromSingle(1.5f), "SINGLE 1.5"},
      {Variant::FromDouble(2.25), "FLOAT 2.25"},
      {Variant::FromCurrency(1.5), "CURRENCY 1.5"},
      {Variant::FromDateTime(38053.5), "DATETIME 731647+43200000"},
      {Variant::FromOleStr(u"wide"), "WIDESTRING wide"},
      {Variant::FromBoolean(true), "LOGICAL True"},
      {Variant::FromShortInt(-8), "SIGNEDINT8 -8"},
      {Variant::FromByte(200), "UNSIGNEDINT8 200"},
      {Variant::FromWord(60000), "UNSIGNEDINT16 60000"},
      {Variant::FromLongWord(4000000000u), "UNSIGNEDINT32 4000000000"},
      {Variant::FromString("narrow"), "STRING narrow"},
      // Every digit of a 64-bit whole number (2^53 + 1 has no double).
      {Variant::FromInt64(9007199254740993LL), "SIGNEDINT64 9007199254740993"},
  };
  for (const auto& c : cases) {
    TKestrelVariant v;
    // Each platform type calls the matching typed setter, so an untyped value takes that setter's
    // storage type.
    v.FromPlatformVariant(c.in);
    EXPECT_EQ(Describe(v), c.expected);
  }
  // A typed value keeps its type.
  TKestrelVariant typed(ST::kString);
  // A kString value receives the integer converted to text.
  typed.FromPlatformVariant(Variant::FromInteger(12));
  EXPECT_EQ(Describe(typed), "STRING 12");
  TKestrelVariant nulled = I32(5);
  // A platform null keeps the value's type.
  nulled.FromPlatformVariant(Variant::Null());
  EXPECT_EQ(Describe(nulled), "SIGNEDINT32 NULL");
  // An empty Variant and a byte array have no mapping, and the error names the numeric type code.
  for (const Variant& unsupported : {Variant(), Variant::FromBytes({1, 2})}) {
    TKestrelVariant v;
    EXPECT_EQ(
        Outcome([&] { v.FromPlatformVariant(unsupported); }),
        "E30113 Unsupported Variant Type " + std::to_string(static_cast<int>(unsupported.Type())));
  }
}

TEST(Variant, ToPlatformVariant) {
  using dataset::VarType;
  const struct {
    TKestrelVariant in;
    VarType type;
    const char* text;
  } cases[] = {
      {Str("abc"), VarType::kString, "abc"},
      {Bytes(ST::kBlob, std::string("bl\0ob", 5)), VarType::kString, "bl"},
      {WStr(u"w"), VarType::kOleStr, "w"},
      {U16(65535), VarType::kInteger, "65535"},
      {I8(-1), VarType::kInteger, "-1"},
      {F32(0.5f), VarType::kDouble, "0.5"},
      {Cur(2.5), VarType::kDouble, "2.5"},
      {Date(693595), VarType::kDouble, "1"},
      {Time(43200000), VarType::kDouble, "0.5"},
      {Bool(false), VarType::kBoolean, "False"},
      {I64(-9007199254740993LL), VarType::kInt64, "-9007199254740993"},
      {U32(4000000000u), VarType::kLongWord, "4000000000"},
  };
  for (const auto& c : cases) {
    // Narrow text and blobs come out as strings read up to the first zero ("bl"). Integers of 16
    // bits or less come out as kInteger. Floating types, currency, dates and times come out as
    // doubles, where day number 693595 is DateTime 1.
    const dataset::Variant out = c.in.ToPlatformVariant();
    EXPECT_EQ(out.Type(), c.type) << Describe(c.in);
    EXPECT_EQ(out.ToString(), c.text) << Describe(c.in);
  }
  // A date-time pair becomes a platform date of the same DateTime: 731647 and half a day give
  // 38053.5.
  const dataset::Variant stamp = Stamp(731647, 43200000).ToPlatformVariant();
  EXPECT_EQ(stamp.Type(), VarType::kDate);
  EXPECT_DOUBLE_EQ(stamp.ToDateTime(), 38053.5);
  // Nulls of these types give a platform null.
  EXPECT_TRUE(Null(ST::kSignedInt64).ToPlatformVariant().IsNull());
  EXPECT_TRUE(Null(ST::kMemo).ToPlatformVariant().IsNull());
  // BYTES has no platform mapping and is not null, so it throws E30114 with the type's name.
  EXPECT_EQ(Outcome([] { Bytes(ST::kBytes, "ab").ToPlatformVariant(); }),
            "E30114 Unsupported Variant Type BYTES");
  // A null SIGNEDINT32 is read through AsInteger, which throws before a null variant could be
  // made.
  EXPECT_EQ(Outcome([] { Null(ST::kSignedInt32).ToPlatformVariant(); }), "E30016 Value is Null");
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// A value with a name in front of its stream form, as parameters have.
class NamedValue : public TKestrelVariant {
 public:
  // Written before the inherited stream form and read back before it.
  std::string name;
  // Writes a 4-byte length and the name bytes, with item codes 1 and 2, then the base form.
  void SaveToStream(TKestrelStream& stream) const override {
    const auto length = static_cast<int32_t>(name.size());
    WriteStreamBuffer(stream, &length, 4, 1);
    WriteStreamBuffer(stream, name.data(), length, 2);
    TKestrelVariant::SaveToStream(stream);
  }
  // Reads in the order SaveToStream writes, resizing the name to the length before reading its
  // bytes into it.
  void LoadFromStream(TKestrelStream& stream) override {
    int32_t length = 0;
    ReadStreamBuffer(stream, &length, 4, 3);
    name.resize(static_cast<std::size_t>(length));
    ReadStreamBuffer(stream, name.data(), length, 4);
    TKestrelVariant::LoadFromStream(stream);
  }
};

TEST(Variant, DerivedValuesExtendTheStreamForm) {
  NamedValue saved;
  saved.name = "p1";
  saved.SetAsInteger(12);
  TKestrelMemoryStream stream;
  const TKestrelVariant& asValue = saved;
  // Saving through a base reference still reaches the override, so the name goes out too: 4 length
  // bytes + 2 name bytes + 10 for the integer.
  asValue.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 4 + 2 + 10);
  stream.SetPosition(0);
  NamedValue loaded;
  // Loading through the base reference likewise reads the name first.
  static_cast<TKestrelVariant&>(loaded).LoadFromStream(stream);
  EXPECT_EQ(loaded.name, "p1");
  EXPECT_EQ(loaded.AsInteger(), 12);
}

}  // namespace
}  // namespace kestrel
