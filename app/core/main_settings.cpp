/*
 * Reads and writes the main window's settings through one sectioned INI store per call: reading
 * starts from MainSettings' defaults, filters the language list so its entries are folder names
 * and languageNo still points at the same one, and takes optional keys only when their values are
 * usable; writing puts every field back and then calls UpdateFile.
 */
#include "app/core/main_settings.h"

#include "app/core/language_folder.h"
#include "settings/sectioned_ini_file.h"

namespace app {
namespace {

constexpr const char* kIni = "INI";
constexpr const char* kHelp = "HLPS";

// A language is the name of a folder beside the settings or the program:
// an entry that would be a path (a "/", "." or "..") is dropped, so that a
// settings file never makes the program write outside its folder. An empty
// list gets the shipped languages, and a number that names no entry the
// first one.
void KeepUsableLanguages(MainSettings& s) {
  platform::StringList usable;
  int selected = 0;
  for (std::size_t i = 0; i < s.languages.Count(); ++i) {
    if (IsLanguageName(s.languages[i])) {
      // languageNo is compared with the entry's original index and turned into its index among the
      // kept ones: with entries English, ../x, Hungarian and languageNo 2, Hungarian is kept at
      // index 1, so languageNo becomes 1; a number naming a dropped or absent entry gives 0.
      if (static_cast<int>(i) == s.languageNo) {
        selected = static_cast<int>(usable.Count());
      }
      usable.Add(s.languages[i]);
    }
  }
  if (usable.Count() == 0) {
    usable = MainSettings{}.languages;
  }
  s.languageNo = selected;
  s.languages = std::move(usable);
}

}  // namespace

MainSettings ReadMainSettings(const std::string& iniPath, const std::string& defaultDirectory) {
  MainSettings s;
  settings::TSectionedIniFile store(iniPath);
  // The default text is the comma form of the two default languages.
  s.languages.SetCommaText(store.ReadString(kIni, "LANGUAGES", "\"English\",\"Hungarian\""));
  s.languageNo = store.ReadInteger(kIni, "LANGUAGENO", 0);
  // Runs right after both language keys are read, because it rewrites both fields together.
  KeepUsableLanguages(s);
  s.sqlDir = store.ReadString(kIni, "SQLDIR", defaultDirectory);
  s.outDir = store.ReadString(kIni, "OUTDIR", defaultDirectory);
  // Each default is the field's own initial value, so a missing key leaves MainSettings' default
  // in place.
  s.treeX = store.ReadInteger(kIni, "TREEX", s.treeX);
  s.pcBottomY = store.ReadInteger(kIni, "PCBottomY", s.pcBottomY);
  s.sqlMode = store.ReadInteger(kIni, "SQLMOD", 0);
  s.fontName1 = store.ReadString(kIni, "FONTNAME1", s.fontName1);
  s.fontName2 = store.ReadString(kIni, "FONTNAME2", s.fontName2);
  s.fontName3 = store.ReadString(kIni, "FONTNAME3", s.fontName3);
  s.fontSize1 = store.ReadInteger(kIni, "FONTSIZE1", s.fontSize1);
  s.fontSize2 = store.ReadInteger(kIni, "FONTSIZE2", s.fontSize2);
  s.fontSize3 = store.ReadInteger(kIni, "FONTSIZE3", s.fontSize3);
  s.helpMysql = store.ReadString(kHelp, "MYSQL", s.helpMysql);
  s.helpIb = store.ReadString(kHelp, "IB", s.helpIb);
  s.helpBde = store.ReadString(kHelp, "BDE", s.helpBde);
  s.helpKestrel = store.ReadString(kHelp, "KESTREL", s.helpKestrel);
  s.helpMsde = store.ReadString(kHelp, "MSDE", s.helpMsde);
  WindowPlacement window;
  window.left = store.ReadInteger(kIni, "FORMLEFT", 0);
  window.top = store.ReadInteger(kIni, "FORMTOP", 0);
  window.width = store.ReadInteger(kIni, "FORMWIDTH", 0);
  window.height = store.ReadInteger(kIni, "FORMHEIGHT", 0);
  window.maximized = store.ReadInteger(kIni, "FORMMAXIMIZED", 0) != 0;
  // A stored placement counts only with positive width and height; otherwise s.window stays empty,
  // as before any close.
  if (window.width > 0 && window.height > 0) {
    s.window = window;
  }
  // An empty CSVDIALECT is treated as no choice made.
  if (std::string dialect = store.ReadString(kIni, "CSVDIALECT", ""); !dialect.empty()) {
    s.csvDialect = std::move(dialect);
  }
  return s;
}

void WriteMainSettings(const std::string& iniPath, const MainSettings& s) {
  settings::TSectionedIniFile store(iniPath);
  store.WriteString(kIni, "OUTDIR", s.outDir);
  store.WriteString(kIni, "SQLDIR", s.sqlDir);
  store.WriteInteger(kIni, "TREEX", s.treeX);
  store.WriteInteger(kIni, "PCBottomY", s.pcBottomY);
  store.WriteInteger(kIni, "LANGUAGENO", s.languageNo);
  store.WriteString(kIni, "LANGUAGES", s.languages.CommaText());
  store.WriteString(kIni, "FONTNAME1", s.fontName1);
  store.WriteString(kIni, "FONTNAME2", s.fontName2);
  store.WriteString(kIni, "FONTNAME3", s.fontName3);
  store.WriteInteger(kIni, "FONTSIZE1", s.fontSize1);
  store.WriteInteger(kIni, "FONTSIZE2", s.fontSize2);
  store.WriteInteger(kIni, "FONTSIZE3", s.fontSize3);
  // The placement keys are written only when a placement is held, and CSVDIALECT only when a
  // dialect is.
  if (s.window) {
    store.WriteInteger(kIni, "FORMLEFT", s.window->left);
    store.WriteInteger(kIni, "FORMTOP", s.window->top);
    store.WriteInteger(kIni, "FORMWIDTH", s.window->width);
    store.WriteInteger(kIni, "FORMHEIGHT", s.window->height);
    store.WriteInteger(kIni, "FORMMAXIMIZED", s.window->maximized ? 1 : 0);
  }
  if (s.csvDialect) {
    store.WriteString(kIni, "CSVDIALECT", *s.csvDialect);
  }
  store.WriteString(kHelp, "MYSQL", s.helpMysql);
  store.WriteString(kHelp, "IB", s.helpIb);
  store.WriteString(kHelp, "BDE", s.helpBde);
  store.WriteString(kHelp, "KESTREL", s.helpKestrel);
  store.WriteString(kHelp, "MSDE", s.helpMsde);
  store.UpdateFile();
}

}  // namespace app
