#!/usr/bin/env python3
"""Id-free checksums of every table of a site document, to tell whether two scans of one site
stored the same rows: ids are replaced by the texts they stand for (URLs, phrases, folders, MIME
types, authors, messages, domains), key phrases by their lower case, visit times by their storage type and length, the scan's own times and the site map's ranks
are left out, and each table's rows
are sorted before they are hashed, so the order in which a crawl met its pages does not count.
Usage: bench/document_checksums.py DOC.qdb [DOC2.qdb]  (with two, prints the tables that differ)
"""
import hashlib
import sqlite3
import sys

URL = "(SELECT ZOL_Canonical FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Id = {})"
DIR = ("(SELECT DirName || '/' || Depth || '/' || (SELECT domainName FROM ZOL_DOMAIN d WHERE d.DomainId = x.DomainId)"
       " FROM ZOL_DIRECTORY x WHERE x.DirId = {})")

QUERIES = {
    "ZOL_URL_INFO": "SELECT " + URL.format("Id") + ", LastModified, typeof(LastModified), typeof(LastVisited), "
    "length(LastVisited), (SELECT Major || '/' || Minor || '/' || ifnull(Params, '') FROM ZOL_MIME m WHERE m.Id = "
    "MimeId), (SELECT Name FROM ZOL_AUTHOR a WHERE a.Id = AuthorId), Title, Description, ContentLength, "
    "typeof(ContentLength), Good, Warning, Bad, typeof(Good), (SELECT ZolMessage || '/' || zol_message_type FROM "
    "ZOL_MESSAGE g WHERE g.Id = MessageId), UserTitle, UserHidden, HasChildren FROM ZOL_URL_INFO",
    "ZOL_REFERENCE_203": "SELECT " + URL.format("ZOL_FromUrlId") + ", " + URL.format("ZOL_ToUrlId") +
    ", ZOL_Fragment, typeof(ZOL_Fragment), ZOL_ContextType, ZOL_Context, typeof(ZOL_Context), ZOL_Position "
    "FROM ZOL_REFERENCE_203",
    "ZOL_URL_CANONICAL_203": "SELECT ZOL_Canonical, (SELECT Name FROM ZOL_SCHEME s WHERE s.Id = ZOL_SchemeId), " +
    DIR.format("ZOL_DirId") + " FROM ZOL_URL_CANONICAL_203",
    # A phrase met in two spellings keeps the one the crawl met first.
    "ZOL_KEYPHRASE_203": "SELECT lower(ZOL_Phrase), ZOL_Keyphrase_flag, ZOL_Origin_code FROM ZOL_KEYPHRASE_203",
    "ZOL_URL_KEYPHRASE_RAW_203": "SELECT " + URL.format("ZOL_UrlId") +
    ", (SELECT lower(ZOL_Phrase) FROM ZOL_KEYPHRASE_203 k WHERE k.ZOL_Id = ZOL_KeyId), ZOL_FromMeta, ZOL_FromScan, "
    "typeof(ZOL_FromScan), ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203",
    "ZOL_DIRECTORY": "SELECT DirName, Depth, (SELECT domainName FROM ZOL_DOMAIN d WHERE d.DomainId = x.DomainId), "
    + DIR.format("ParentId") + " FROM ZOL_DIRECTORY x",
    "ZOL_URL_ANCHOR": "SELECT " + URL.format("Id") + ", Anchor FROM ZOL_URL_ANCHOR",
    "ZOL_URL_META": "SELECT " + URL.format("Id") + ", Name, Content FROM ZOL_URL_META",
    "ZOL_MIME": "SELECT Major, Minor, Params FROM ZOL_MIME",
    "ZOL_DOMAIN": "SELECT domainName, externalName FROM ZOL_DOMAIN",
    "ZOL_AUTHOR": "SELECT Name FROM ZOL_AUTHOR",
    "ZOL_MESSAGE": "SELECT zol_message_type, ZolMessage FROM ZOL_MESSAGE",
    "ZOL_SCHEME": "SELECT Name FROM ZOL_SCHEME",
    # The site map's ranks follow the order the crawl met the pages in.
    "ZOL_APPLET_TREE1": "SELECT Depth, Title, Canonical, NormalImage, OpenImage FROM ZOL_APPLET_TREE1",
    # The scan's times and duration are the run's own.
    "ZOL_OPT_PARAMETER_203": "SELECT * FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_KeyName NOT LIKE 'LastScan%'",
}


def checksums(path):
    db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    db.text_factory = bytes
    out = {}
    tables = [r[0].decode() for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    for table in tables:
        rows = sorted(repr(r) for r in db.execute(QUERIES.get(table, "SELECT * FROM " + table)))
        out[table] = (len(rows), hashlib.md5("\n".join(rows).encode()).hexdigest())
    return out


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    first = checksums(sys.argv[1])
    if len(sys.argv) == 2:
        for table, (n, digest) in first.items():
            print("%-28s %9d %s" % (table, n, digest))
        return 0
    second = checksums(sys.argv[2])
    differ = 0
    for table in sorted(set(first) | set(second)):
        a, b = first.get(table), second.get(table)
        same = a == b
        differ += not same
        print("%-28s %9s %9s %s" % (table, a[0] if a else "-", b[0] if b else "-", "same" if same else "DIFFERENT"))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
