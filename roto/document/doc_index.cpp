// The index of a document: its paths in list order, each with its keys sorted by frame, so that
// "the keys of a path" and "the key of a path at a frame" cost a lookup, not a walk over every
// record (with a key on every frame a document holds tens of thousands of records).
//
// The index is kept up to date by the document's own record operations (doc_add_record ...), and
// knows from the multipath's revision whether anything else changed the list since: it is then
// made again from the records, once, on its next use.
#include "doc_int.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{

// The order of the main panel's path list: character codes, a name before the names it starts.
struct ListLess {
    bool operator()(const std::string &a, const std::string &b) const
    {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
    }
};

struct PathKeys {
    std::vector<DOC_key> keys; // by frame, then by record name
    MP_path *first = nullptr;  // the key first in the document, when known
    bool first_known = false;
};

bool key_less(const DOC_key &a, const DOC_key &b)
{
    if (a.frame != b.frame)
        return a.frame < b.frame;
    return std::strcmp(MP_path_name(a.rec), MP_path_name(b.rec)) < 0;
}

} // namespace

struct DOC_index {
    uint64_t revision = 0;
    bool built = false;
    std::map<std::string, PathKeys, ListLess> paths;
};

namespace
{

const std::vector<DOC_key> no_keys;

// The path and frame of a key record: its name before the first full stop and the number after
// the last. False for "preferences" and for a name without a full stop (not a key).
bool key_parts(const char *rec, std::string *path, int *frame)
{
    if (!rec)
        return false;
    const char *dot = std::strchr(rec, '.');
    if (!dot)
        return false;
    *path = std::string(rec, (size_t)(dot - rec));
    *frame = doc_frame_of(rec);
    return true;
}

void build(const ROTO_doc *doc, DOC_index *ix)
{
    ix->paths.clear();
    for (MP_path *p = doc->mp ? doc->mp->first : nullptr; p; p = p->next) {
        std::string path;
        int frame;
        if (!key_parts(MP_path_name(p), &path, &frame))
            continue;
        PathKeys &pk = ix->paths[path];
        pk.keys.push_back(DOC_key{frame, p});
        if (!pk.first_known) {
            pk.first = p;
            pk.first_known = true;
        }
    }
    for (auto &e : ix->paths)
        std::stable_sort(e.second.keys.begin(), e.second.keys.end(), key_less);
    ix->revision = doc->mp ? doc->mp->revision : 0;
    ix->built = true;
}

// The index, made again when the multipath changed behind it.
DOC_index *current(const ROTO_doc *doc)
{
    ROTO_doc *d = const_cast<ROTO_doc *>(doc);
    if (!d->index)
        d->index = new DOC_index;
    DOC_index *ix = d->index;
    if (!ix->built || !doc->mp || ix->revision != doc->mp->revision)
        build(doc, ix);
    return ix;
}

// The index before a change of the document's own, when it is up to date (else none: it is made
// again on its next use).
DOC_index *up_to_date(const ROTO_doc *doc)
{
    DOC_index *ix = doc->index;
    return ix && ix->built && doc->mp && ix->revision == doc->mp->revision ? ix : nullptr;
}

void index_add(DOC_index *ix, MP_path *rec, bool appended)
{
    std::string path;
    int frame;
    if (!key_parts(MP_path_name(rec), &path, &frame))
        return;
    PathKeys &pk = ix->paths[path];
    const DOC_key k{frame, rec};
    pk.keys.insert(std::upper_bound(pk.keys.begin(), pk.keys.end(), k, key_less), k);
    if (pk.keys.size() == 1) {
        pk.first = rec;
        pk.first_known = true;
    } else if (!appended) {
        pk.first_known = false; // inserted somewhere: it may now come first
    }
}

void index_remove(DOC_index *ix, MP_path *rec)
{
    std::string path;
    int frame;
    if (!key_parts(MP_path_name(rec), &path, &frame))
        return;
    auto it = ix->paths.find(path);
    if (it == ix->paths.end())
        return;
    PathKeys &pk = it->second;
    pk.keys.erase(std::remove_if(pk.keys.begin(), pk.keys.end(),
                                 [rec](const DOC_key &k) { return k.rec == rec; }),
                  pk.keys.end());
    if (pk.keys.empty())
        ix->paths.erase(it);
    else if (pk.first == rec)
        pk.first_known = false;
}

} // namespace

void doc_index_destroy(DOC_index *ix)
{
    delete ix;
}

std::vector<std::string> doc_path_names(const ROTO_doc *doc)
{
    std::vector<std::string> names;
    if (!doc || !doc->mp)
        return names;
    for (const auto &e : current(doc)->paths)
        names.push_back(e.first);
    return names;
}

bool doc_has_path(const ROTO_doc *doc, const char *path)
{
    return doc && doc->mp && path && current(doc)->paths.count(path) > 0;
}

const std::vector<DOC_key> &doc_keys(const ROTO_doc *doc, const char *path)
{
    if (!doc || !doc->mp || !path)
        return no_keys;
    const DOC_index *ix = current(doc);
    auto it = ix->paths.find(path);
    return it == ix->paths.end() ? no_keys : it->second.keys;
}

MP_path *doc_key_at(const ROTO_doc *doc, const char *path, int frame)
{
    const std::vector<DOC_key> &keys = doc_keys(doc, path);
    auto it = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const DOC_key &k, int f) { return k.frame < f; });
    return it != keys.end() && it->frame == frame ? it->rec : nullptr;
}

MP_path *doc_first_key(const ROTO_doc *doc, const char *path)
{
    if (!doc || !doc->mp || !path)
        return nullptr;
    DOC_index *ix = current(doc);
    auto it = ix->paths.find(path);
    if (it == ix->paths.end())
        return nullptr;
    PathKeys &pk = it->second;
    if (!pk.first_known) {
        // The first record of the document that is one of the path's keys.
        pk.first = nullptr;
        for (MP_path *p = doc->mp->first; p && !pk.first; p = p->next)
            for (const DOC_key &k : pk.keys)
                if (k.rec == p) {
                    pk.first = p;
                    break;
                }
        pk.first_known = true;
    }
    return pk.first;
}

int doc_add_record(ROTO_doc *doc, MP_path *rec)
{
    if (!doc || !doc->mp)
        return -1;
    DOC_index *ix = up_to_date(doc);
    const int r = MP_path_add(doc->mp, rec);
    if (r >= 0 && ix) {
        index_add(ix, rec, true);
        ix->revision = doc->mp->revision;
    }
    return r;
}

int doc_insert_record(ROTO_doc *doc, MP_path *rec, int place)
{
    if (!doc || !doc->mp)
        return -1;
    DOC_index *ix = up_to_date(doc);
    const int r = MP_path_insert(doc->mp, rec, place);
    if (r >= 0 && ix) {
        index_add(ix, rec, false);
        ix->revision = doc->mp->revision;
    }
    return r;
}

void doc_delete_record(ROTO_doc *doc, MP_path *rec, int destroy)
{
    if (!doc || !doc->mp || !rec)
        return;
    DOC_index *ix = up_to_date(doc);
    if (ix)
        index_remove(ix, rec); // before the record may be destroyed
    MP_path_delete(doc->mp, rec, destroy);
    if (ix)
        ix->revision = doc->mp->revision;
}

void doc_rename_record(ROTO_doc *doc, MP_path *rec, const char *name)
{
    if (!doc || !doc->mp || !rec)
        return;
    DOC_index *ix = rec->owner == doc->mp ? up_to_date(doc) : nullptr;
    if (ix)
        index_remove(ix, rec);
    MP_path_rename(rec, name);
    if (ix) {
        index_add(ix, rec, false);
        ix->revision = doc->mp->revision;
    }
}
