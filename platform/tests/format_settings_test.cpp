/*
 * Checks text conversion of dates, times and floating point numbers in both directions. It covers
 * writing by format words, reading dates in the order of the short date format, windowing
 * two-digit years, reading times with half-day markers, and float text that reads back bit for
 * bit. The helper functions build FormatSettings values that differ from a default-constructed one
 * only in the fields they set, and tests pass them as the last argument. FloatToStr without
 * settings follows the global settings, which the last test changes through
 * ScopedDecimalSeparator. Case tables are walked in loops whose failure messages name the input.
 */
#include "platform/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/errors.h"

namespace platform {
namespace {

// 2004-02-05 (a Thursday) 13:07:09.045
DateTime SampleMoment() {
  // Thursday, hour 13 and 45 ms are picked so the day-name, half-day and millisecond words each
  // have something to show; zzz pads the 45 to 045 while z does not.
  return EncodeDate(2004, 2, 5) + EncodeTime(13, 7, 9, 45);
}

// Besides the day-first order it switches the decimal separator to a comma, so the float tests
// reuse it to check comma input and output.
FormatSettings DayMonthYearDots() {
  FormatSettings settings;
  settings.shortDateFormat = "dd.mm.yyyy";
  settings.dateSeparator = '.';
  settings.decimalSeparator = ',';
  return settings;
}

// The format has a space after each dot and a trailing dot; reading accepts the text with or
// without those spaces.
FormatSettings HungarianStyle() {
  FormatSettings settings;
  settings.shortDateFormat = "yyyy. mm. dd.";
  settings.dateSeparator = '.';
  return settings;
}

// Single m and d write months and days without a leading zero, and the AM/PM in the long time
// format gives a 12-hour time, as in 1:07:09 PM.
FormatSettings MonthDayYearSlashes() {
  FormatSettings settings;
  settings.shortDateFormat = "m/d/yyyy";
  settings.dateSeparator = '/';
  settings.longTimeFormat = "h:nn:ss AM/PM";
  return settings;
}

TEST(FormatDateTime, WritesEveryFormatWord) {
  // The slash in a format stands for the date separator, a dash by default, so d/m/yy gives
  // 5-2-04. An am/pm marker keeps the case it is written in, a/p writes one letter, quoted text is
  // copied without being read as format words, and a letter that is no format word passes through.
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd", "2004-02-05"},
      {"d/m/yy", "5-2-04"},
      {"dd mmm yyyy", "05 Feb 2004"},
      {"dddd, mmmm d", "Thursday, February 5"},
      {"ddd", "Thu"},
      {"ddddd", "2004-02-05"},
      {"hh:nn:ss.zzz", "13:07:09.045"},
      {"h:mm", "13:07"},  // m right after an hour is the minute
      {"h:mm am/pm", "1:07 pm"},
      {"hh:nn AM/PM", "01:07 PM"},
      {"h a/p", "1 p"},
      {"h ampm", "1 PM"},
      {"z", "45"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2004"},
      {"c", "2004-02-05 13:07:09"},
      {"tt", "13:07:09"},
      {"x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.format, SampleMoment()), c.expected) << c.format;
  }
  // At midnight c drops the time part and writes only the short date.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2004, 2, 5)), "2004-02-05");
  // A 12-hour clock has no hour 0: both 00:30 and 12:30 show hour 12, told apart by the marker.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 30, 0, 0)), "12 pm");
  EXPECT_EQ(FormatDateTime("ddddd", SampleMoment(), DayMonthYearDots()), "05.02.2004");
  // A value too large to be a date is refused with EConvertError rather than written.
  EXPECT_THROW(FormatDateTime("yyyy", 1e300), EConvertError);
}

// With default settings the short date is year-month-day with dashes and the long time is 24-hour
// with seconds; DateTimeToStr leaves the time out when it is midnight.
TEST(FormatDateTime, DefaultTextsAreIsoLike) {
  EXPECT_EQ(DateToStr(SampleMoment()), "2004-02-05");
  EXPECT_EQ(TimeToStr(SampleMoment()), "13:07:09");
  EXPECT_EQ(DateTimeToStr(SampleMoment()), "2004-02-05 13:07:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2004, 2, 5)), "2004-02-05");
  EXPECT_EQ(DateToStr(SampleMoment(), MonthDayYearSlashes()), "2/5/2004");
  EXPECT_EQ(TimeToStr(SampleMoment(), MonthDayYearSlashes()), "1:07:09 PM");
}

TEST(ReadDateTime, DatesFollowTheShortDateOrder) {
  // Dates given as two numbers take the current year, so the expected year is read from the clock
  // rather than written into the table.
  const int currentYear = DecodeDate(Today()).year;
  // The table pins down these rules: blanks around the text are skipped, and one trailing date
  // separator is allowed but a missing last number is not. The separator must be the configured
  // one and the day must exist in its month. Text after the date, a lone number or a leading
  // separator is rejected.
  const struct {
    const char* text;
    FormatSettings settings;
    bool valid;
    int year, month, day;
  } cases[] = {
      {"2004-02-05", {}, true, 2004, 2, 5},
      {"  2004-2-5 ", {}, true, 2004, 2, 5},
      {"2-5", {}, true, currentYear, 2, 5},
      {"05.02.2004", DayMonthYearDots(), true, 2004, 2, 5},
      {"5.2", DayMonthYearDots(), true, currentYear, 2, 5},
      {"2/5/2004", MonthDayYearSlashes(), true, 2004, 2, 5},
      {"2004. 02. 05.", HungarianStyle(), true, 2004, 2, 5},
      {"2004.02.05.", HungarianStyle(), true, 2004, 2, 5},
      {"05.02.2004.", DayMonthYearDots(), true, 2004, 2, 5},
      {"2004-02-05-", {}, true, 2004, 2, 5},
      {"2004-02-", {}, false, 0, 0, 0},
      {"2004/02/05", {}, false, 0, 0, 0},
      {"2004-02-30", {}, false, 0, 0, 0},
      {"2004-02-05x", {}, false, 0, 0, 0},
      {"2004", {}, false, 0, 0, 0},
      {"", {}, false, 0, 0, 0},
      {"-02-05", {}, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The value is only compared when the text is valid, so its start value does not matter for
    // the failing cases.
    DateTime value = 0;
    ASSERT_EQ(TryStrToDate(c.text, value, c.settings), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day));
    }
  }
  // The throwing form quotes the rejected text in its message.
  try {
    StrToDate("nope");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'nope' is not a valid date");
  }
}

TEST(ReadDateTime, TwoDigitYearsUseTheCenturyWindow) {
  const int currentYear = DecodeDate(Today()).year;
  FormatSettings settings;
  // A window of 0 places every two-digit year in the current century: were the current year 2070,
  // 04 would read as 2004.
  settings.twoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate("04-02-05", settings), EncodeDate(currentYear / 100 * 100 + 4, 2, 5));

  // A window of 50 covers the hundred years starting 50 years ago. The year is put in the century
  // of the threshold and moved up 100 when that falls below it. Were the current year 2070, the
  // threshold is 2020, so 04 gives 2004 and then 2104, 49 gives 2049, 50 gives 2050 and 99 gives
  // 2099.
  settings.twoDigitYearCenturyWindow = 50;
  const int threshold = currentYear - 50;
  for (int twoDigits : {0, 4, 49, 50, 99}) {
    int expected = threshold / 100 * 100 + twoDigits;
    if (expected < threshold) {
      expected += 100;
    }
    char text[16];
    // %02d keeps the leading zero, so 4 gives 04-01-01 and the year is still read as two digits.
    std::snprintf(text, sizeof text, "%02d-01-01", twoDigits);
    EXPECT_EQ(StrToDate(text, settings), EncodeDate(expected, 1, 1)) << text;
  }
  // Four digits are taken as written.
  EXPECT_EQ(StrToDate("0004-01-01", settings), EncodeDate(4, 1, 1));
}

TEST(ReadDateTime, TimesWithSecondsMillisecondsAndHalfDays) {
  // The table pins down these rules: minutes are needed unless an AM/PM marker follows, and the
  // space before the marker is optional. Digits after the seconds are a fraction of a second with
  // at most three digits, so .5 is 500 ms. A marker needs an hour from 1 to 12, with 12 AM meaning
  // hour 0, and hour 24 or minute 60 is out of range.
  const struct {
    const char* text;
    bool valid;
    int hour, minute, second, ms;
  } cases[] = {
      {"13:07:09", true, 13, 7, 9, 0},
      {"13:07", true, 13, 7, 0, 0},
      {"13:07:09.045", true, 13, 7, 9, 45},
      {"13:07:09.5", true, 13, 7, 9, 500},
      {"1:07 PM", true, 13, 7, 0, 0},
      {"1:07pm", true, 13, 7, 0, 0},
      {"12:00 AM", true, 0, 0, 0, 0},
      {"12 PM", true, 12, 0, 0, 0},
      {" 23:59:59 ", true, 23, 59, 59, 0},
      {"24:00", false, 0, 0, 0, 0},
      {"13", false, 0, 0, 0, 0},
      {"13:07 PM", false, 0, 0, 0, 0},
      {"0:30 AM", false, 0, 0, 0, 0},
      {"13:60", false, 0, 0, 0, 0},
      {"13:07:09.1234", false, 0, 0, 0, 0},
      {"13:", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DateTime value = 0;
    // ASSERT_EQ stops the test at the first wrong verdict, since a wrongly accepted text would
    // make the value check meaningless.
    ASSERT_EQ(TryStrToTime(c.text, value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, EncodeTime(c.hour, c.minute, c.second, c.ms));
    }
  }
}

TEST(ReadDateTime, DateTimesAreADateWithAnOptionalTimeOrATimeAlone) {
  // A date and a time separated by a blank add up; either part may also stand alone.
  EXPECT_EQ(StrToDateTime("2004-02-05 13:07:09"), EncodeDate(2004, 2, 5) + EncodeTime(13, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("2004-02-05"), EncodeDate(2004, 2, 5));
  EXPECT_EQ(StrToDateTime("13:07"), EncodeTime(13, 7, 0, 0));
  // Before the zero day the time adds to the magnitude of the value: the expected -1.25 is day -1
  // with a quarter day further from zero, not -0.75.
  EXPECT_EQ(StrToDateTime("1899-12-29 06:00"), -1.25);
  DateTime value = 0;
  // Anything after the time, or something that is no time after a date, rejects the whole text.
  EXPECT_FALSE(TryStrToDateTime("2004-02-05 junk", value));
  EXPECT_FALSE(TryStrToDateTime("2004-02-05 13:07 x", value));
  EXPECT_THROW(StrToDateTime("x"), EConvertError);
  EXPECT_THROW(StrToTime("x"), EConvertError);
}

TEST(ReadDateTime, WrittenTextsReadBackToTheSameValue) {
  const FormatSettings variants[] = {FormatSettings{}, DayMonthYearDots(), MonthDayYearSlashes(),
                                     HungarianStyle()};
  for (const FormatSettings& settings : variants) {
    SCOPED_TRACE(settings.shortDateFormat);
    // Stepping 997 days samples dates over the whole range from year 1 to 9999 for each ordering.
    for (double day = EncodeDate(1, 1, 1); day <= EncodeDate(9999, 12, 31); day += 997) {
      // 17:45:03 falls after noon and has nonzero seconds, so the 12-hour format and the seconds
      // are both exercised.
      const double moment = ComposeDateTime(day, EncodeTime(17, 45, 3, 0));
      // Reading the written date alone must give back the day without its time part.
      ASSERT_EQ(StrToDate(DateToStr(moment, settings), settings), day);
      ASSERT_EQ(StrToDateTime(DateTimeToStr(moment, settings), settings), moment)
          << DateTimeToStr(moment, settings);
    }
  }
}

TEST(FloatText, GeneralFormWithFifteenDigits) {
  // The general form keeps 15 significant digits. It switches to an exponent, written as E with no
  // plus sign or padding, once the value needs more than 15 digits before the point or falls below
  // 0.0001. Negative zero loses its sign, and NaN and the infinities have their own words.
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-12.25, "-12.25"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1.0 / 3, "0.333333333333333"},
      {std::nan(""), "NAN"},
      {-INFINITY, "-INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
  }
  EXPECT_EQ(FloatToStr(1.5, 15, DayMonthYearDots()), "1,5");
  EXPECT_EQ(FloatToStrFixed(2.5, 2), "2.50");
  EXPECT_EQ(FloatToStrFixed(-1234.5678, 1, DayMonthYearDots()), "-1234,6");
  // The fixed form never switches to an exponent: 1E300 with no decimals is written as all 301 of
  // its digits.
  EXPECT_EQ(FloatToStrFixed(1e300, 0).size(), 301u);
}

TEST(FloatText, ExactTextReadsBackBitForBit) {
  // A fixed seed makes every run try the same bit patterns.
  std::mt19937_64 random(20261210);
  const FormatSettings variants[] = {FormatSettings{}, DayMonthYearDots()};
  for (const FormatSettings& settings : variants) {
    for (int i = 0; i < 20000; ++i) {
      // Random 64-bit patterns reach every exponent, subnormals and negative values. NaN and the
      // infinities are skipped, NaN because it never compares equal to itself.
      uint64_t bits = random();
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) {
        continue;
      }
      const std::string text = FloatToStrExact(value, settings);
      double back = 0;
      ASSERT_TRUE(TryStrToFloat(text, back, settings)) << text;
      // Exact equality needs the text to carry every bit; it cannot tell 0 from -0, which is
      // checked apart below.
      ASSERT_EQ(back, value) << text;
    }
  }
  // The exact form is the shortest text that reads back, so 0.1 stays 0.1 rather than its full
  // binary expansion.
  EXPECT_EQ(FloatToStrExact(0.1), "0.1");
  EXPECT_EQ(FloatToStrExact(1e20), "1E20");
  EXPECT_EQ(FloatToStrExact(0.0), "0");
  EXPECT_EQ(FloatToStrExact(-0.0), "-0");
  double back = 0;
  ASSERT_TRUE(TryStrToFloat(FloatToStrExact(-0.0), back));
  EXPECT_TRUE(std::signbit(back)) << "negative zero keeps its sign";
}

TEST(FloatText, ReadingAcceptsOnlyTheDecimalSeparator) {
  // A number may have a sign, surrounding blanks, no digits on one side of the separator and an
  // exponent with digits. A comma under dot settings, a second separator, inner blanks,
  // hexadecimal and a double overflow are all rejected.
  const struct {
    const char* text;
    bool valid;
    double value;
  } cases[] = {
      {"12.5", true, 12.5}, {" -1.5e3 ", true, -1500}, {"+.5", true, 0.5}, {"5.", true, 5},
      {"1E-2", true, 0.01}, {"1e", false, 0},          {".", false, 0},    {"1.2.3", false, 0},
      {"1,5", false, 0},    {"1e400", false, 0},       {"abc", false, 0},  {"", false, 0},
      {"1 000", false, 0},  {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    ASSERT_EQ(TryStrToFloat(c.text, value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // The long double reading follows the same syntax with its own range.
  for (const auto& c : cases) {
    long double value = 0;
    // 1e400 overflows a double but the test takes it to fit a long double, so it is the one case
    // whose verdict differs.
    const bool inLongDoubleRange = std::string_view(c.text) == "1e400";
    ASSERT_EQ(TryStrToFloat(c.text, value), c.valid || inLongDoubleRange) << c.text;
    if (c.valid) {
      EXPECT_EQ(static_cast<double>(value), c.value) << c.text;
    }
  }
  long double third = 0;
  // Twenty-one decimal digits carry more than a double holds, so the long double differs from the
  // double nearest a third.
  ASSERT_TRUE(TryStrToFloat("0,333333333333333333333", third, DayMonthYearDots()));
  EXPECT_NE(third, static_cast<long double>(1.0 / 3.0)) << "read wider than a double";
  EXPECT_EQ(StrToFloat("1,5", DayMonthYearDots()), 1.5);
  // With a comma configured, the dot is no longer a separator.
  EXPECT_THROW(StrToFloat("1.5", DayMonthYearDots()), EConvertError);
  try {
    StrToFloat("x1");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x1' is not a valid floating point value");
  }
}

TEST(FloatText, ScopedDecimalSeparatorRestoresOnEveryExit) {
  // The global value is saved so the end can check it came back.
  const char before = GlobalFormatSettings().decimalSeparator;
  try {
    // Each ScopedDecimalSeparator sets the global decimal separator and puts back what it found
    // when destroyed, so nesting restores layer by layer.
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(FloatToStr(0.5), "0,5");
    {
      ScopedDecimalSeparator dot('.');
      EXPECT_EQ(FloatToStr(0.5), "0.5");
    }
    EXPECT_EQ(GlobalFormatSettings().decimalSeparator, ',');
    // Leaving through an exception checks that unwinding also restores the separator.
    throw std::runtime_error("leave early");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(GlobalFormatSettings().decimalSeparator, before);
}

}  // namespace
}  // namespace platform
