#include "tests/generators/KeywordFixture.h"

namespace pernoly::test {

bool AddPage(CQDB& db, const PageRow& p) {
    int authorId = 0;
    if (p.author) authorId = db.GetAuthorId(p.author);
    int zero = 0, dir = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    bool hasTime = TimeToTimestamp(p.lastModified, ts);
    int good = p.bad ? 0 : 1;
    bool ok = db.Execute(
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_SchemeId,ZOL_DirId) VALUES (?,?,?,?)", "isii",
        &p.id, p.url.c_str(), &zero, &dir);
    ok = db.Execute(
             "INSERT INTO ZOL_URL_INFO (Id,LastModified,MimeId,AuthorId,Title,Description,Good,Warning,Bad,"
             "UserTitle,UserHidden,HasChildren) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
             "itiissiiisii", &p.id, hasTime ? &ts : nullptr, &p.mime, p.author ? &authorId : nullptr, p.title,
             p.description, &good, &zero, &p.bad, p.userTitle, &p.hidden, &zero) &&
         ok;
    return ok;
}

bool AddPhrase(CQDB& db, int id, const std::string& phrase, int flag) {
    int zero = 0;
    return db.Execute(
        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) VALUES (?,?,?,?)",
        "isii", &id, phrase.c_str(), &flag, &zero);
}

bool AddLink(CQDB& db, int urlId, int keyId, int fromMeta, int fromScan, int flag) {
    return db.Execute(
        "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,ZOL_Keyphrase_flag) "
        "VALUES (?,?,?,?,?)",
        "iiiii", &urlId, &keyId, &fromMeta, &fromScan, &flag);
}

bool SetParameterText(CQDB& db, const char* section, const char* key, const std::string& value) {
    return db.SetParameter(section, key, &value);
}

bool SetSources(CQDB& db, int meta, int key, int user) {
    return SetParameterText(db, "ExtractorOptions", "Meta", std::to_string(meta)) &&
           SetParameterText(db, "ExtractorOptions", "Key", std::to_string(key)) &&
           SetParameterText(db, "ExtractorOptions", "User", std::to_string(user));
}

}  // namespace pernoly::test
