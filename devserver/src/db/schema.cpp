#include "db/schema.hpp"

#include "util/text.hpp"

namespace norvex::dev {

namespace {
// No table declares foreign keys, so SQLite never checks or removes related rows; primary and
// UNIQUE keys are the only integrity rules, and breaking one raises a DbError whose
// is_constraint() is true. For example, they allow one membership per channel and actor, one
// reaction per message, emoji and actor, one pin per message, and one mission per channel.
// messages.seq is AUTOINCREMENT, so it keeps rising even after deletes and orders messages that
// share a created_at, which is why it ends the messages_channel index.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS actors (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,                 -- 'User' or 'Agents::Agent'
  email TEXT UNIQUE,
  first_name TEXT, last_name TEXT,
  display_name TEXT NOT NULL,
  avatar_url TEXT, avatar_color TEXT,
  job_title TEXT, headline TEXT, bio TEXT, expertise TEXT, model TEXT, tools TEXT,
  simulated_presence TEXT,            -- presence of seeded people who never connect
  custom_emoji TEXT, custom_text TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS workspaces (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT, position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, parent_id TEXT, name TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS folders_parent ON folders(workspace_id, parent_id);

CREATE TABLE IF NOT EXISTS documents (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,                 -- 'workspace', 'upload', 'snippet', 'avatar', 'deliverable'
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  data BLOB NOT NULL,
  workspace_id TEXT, folder_id TEXT, owner_id TEXT, mission_id TEXT, path TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS documents_folder ON documents(workspace_id, folder_id);
CREATE INDEX IF NOT EXISTS documents_mission ON documents(mission_id);

CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  channel_type TEXT NOT NULL,
  description TEXT, topic TEXT,
  creator_id TEXT,
  created_at TEXT NOT NULL,
  archived_at TEXT,
  metadata TEXT, mission_context TEXT,
  events_seq INTEGER NOT NULL DEFAULT 0,
  last_message_at TEXT, last_message_preview TEXT, last_message_sender_name TEXT
);

CREATE TABLE IF NOT EXISTS memberships (
  channel_id TEXT NOT NULL, actor_id TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'member',
  notification_preference TEXT NOT NULL DEFAULT 'all_messages',
  is_favorite INTEGER NOT NULL DEFAULT 0,
  section TEXT, hidden INTEGER NOT NULL DEFAULT 0,
  last_read_at TEXT, last_read_message_id TEXT,
  unread_count INTEGER NOT NULL DEFAULT 0, mention_count INTEGER NOT NULL DEFAULT 0,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (channel_id, actor_id)
);
CREATE INDEX IF NOT EXISTS memberships_actor ON memberships(actor_id);

CREATE TABLE IF NOT EXISTS messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  channel_id TEXT NOT NULL,
  parent_id TEXT,
  sender_id TEXT NOT NULL,
  content TEXT NOT NULL,
  message_type TEXT NOT NULL DEFAULT 'text',
  created_at TEXT NOT NULL,
  edited_at TEXT, deleted_at TEXT,
  blocks TEXT, metadata TEXT, visible_to TEXT, client_id TEXT,
  thread_replies_count INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS messages_channel ON messages(channel_id, parent_id, created_at, seq);
CREATE INDEX IF NOT EXISTS messages_sender ON messages(sender_id);

CREATE TABLE IF NOT EXISTS message_mentions (
  message_id TEXT NOT NULL, actor_id TEXT NOT NULL, PRIMARY KEY (message_id, actor_id)
);
CREATE INDEX IF NOT EXISTS message_mentions_actor ON message_mentions(actor_id);
CREATE TABLE IF NOT EXISTS message_document_mentions (
  message_id TEXT NOT NULL, document_id TEXT NOT NULL, PRIMARY KEY (message_id, document_id)
);
CREATE TABLE IF NOT EXISTS message_attachments (
  message_id TEXT NOT NULL, document_id TEXT NOT NULL, position INTEGER NOT NULL,
  PRIMARY KEY (message_id, document_id)
);
CREATE INDEX IF NOT EXISTS message_attachments_document ON message_attachments(document_id);
CREATE TABLE IF NOT EXISTS reactions (
  message_id TEXT NOT NULL, actor_id TEXT NOT NULL, emoji TEXT NOT NULL, created_at TEXT NOT NULL,
  PRIMARY KEY (message_id, emoji, actor_id)
);
CREATE TABLE IF NOT EXISTS pins (
  id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, message_id TEXT NOT NULL UNIQUE,
  pinned_by TEXT NOT NULL, created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS channel_events (
  channel_id TEXT NOT NULL, seq INTEGER NOT NULL, visible_to TEXT, payload TEXT NOT NULL,
  PRIMARY KEY (channel_id, seq)
);

CREATE TABLE IF NOT EXISTS oauth_codes (
  code_hash TEXT PRIMARY KEY, client_id TEXT NOT NULL, redirect_uri TEXT NOT NULL,
  code_challenge TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL,
  expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0, family TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS oauth_tokens (
  access_hash TEXT PRIMARY KEY, refresh_hash TEXT NOT NULL UNIQUE, family TEXT NOT NULL,
  user_id TEXT NOT NULL, client_id TEXT NOT NULL, scope TEXT NOT NULL,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0, refreshed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS oauth_tokens_family ON oauth_tokens(family);
CREATE TABLE IF NOT EXISTS browser_sessions (
  session_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS user_settings (
  user_id TEXT PRIMARY KEY,
  dnd_enabled INTEGER NOT NULL DEFAULT 0, dnd_start TEXT, dnd_end TEXT,
  mentions_bypass_dnd INTEGER NOT NULL DEFAULT 1,
  email_digest_enabled INTEGER NOT NULL DEFAULT 0, email_digest_interval INTEGER NOT NULL DEFAULT 60,
  show_message_preview INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS missions (
  id TEXT PRIMARY KEY, channel_id TEXT NOT NULL UNIQUE, agent_id TEXT NOT NULL,
  title TEXT NOT NULL, brief TEXT NOT NULL, script TEXT NOT NULL,
  status TEXT NOT NULL, current_run_id TEXT, site_url TEXT,
  event_seq INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mission_runs (
  id TEXT PRIMARY KEY, mission_id TEXT NOT NULL, ordinal INTEGER NOT NULL,
  status TEXT NOT NULL, phase INTEGER NOT NULL DEFAULT 0, step INTEGER NOT NULL DEFAULT 0,
  prompt TEXT, started_at TEXT NOT NULL, ended_at TEXT
);
CREATE TABLE IF NOT EXISTS mission_events (
  mission_id TEXT NOT NULL, seq INTEGER NOT NULL, run_id TEXT NOT NULL, payload TEXT NOT NULL,
  PRIMARY KEY (mission_id, seq)
);
CREATE TABLE IF NOT EXISTS mission_interactions (
  id TEXT NOT NULL, mission_id TEXT NOT NULL, run_id TEXT NOT NULL,
  payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', answer TEXT,
  PRIMARY KEY (mission_id, id)
);

CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, agent_id TEXT NOT NULL,
  label TEXT NOT NULL, description TEXT NOT NULL, status TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL, completed_at TEXT
);
CREATE INDEX IF NOT EXISTS projects_channel ON projects(channel_id);
CREATE TABLE IF NOT EXISTS tickets (
  id TEXT PRIMARY KEY, project_id TEXT NOT NULL, parent_id TEXT,
  title TEXT NOT NULL, status TEXT NOT NULL, assignee_type TEXT NOT NULL, position INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS tickets_project ON tickets(project_id, parent_id, position);
)SQL";

// Every table the script creates, which clear_all_tables empties one by one; order does not matter
// because no foreign keys link them, but a table added to kSchema and not here would keep its rows
// across a reset.
constexpr const char* kTables[] = {
    "meta", "actors", "workspaces", "folders", "documents", "channels", "memberships", "messages",
    "message_mentions", "message_document_mentions", "message_attachments", "reactions", "pins",
    "channel_events", "oauth_codes", "oauth_tokens", "browser_sessions", "user_settings", "missions",
    "mission_runs", "mission_events", "mission_interactions", "projects", "tickets"};
}  // namespace

void prepare_schema(Db& db, bool file_backed) {
    if (file_backed) db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Safe to run on every open because each statement is IF NOT EXISTS; a changed column
    // definition is not applied to a table that already exists.
    db.exec(kSchema);
    // SQL functions belong to the connection, not the file, so this must run on every open; a NULL
    // argument returns NULL without calling fold_for_search.
    db.register_text_function("norvex_fold", [](std::string_view s) { return fold_for_search(s); });
}

void clear_all_tables(Db& db) {
    // DELETE without WHERE keeps the table and its indexes, so the schema stays usable without
    // rerunning the script.
    for (const char* t : kTables) db.exec(std::string("DELETE FROM ") + t);
    // Resets AUTOINCREMENT counters so messages.seq starts again at 1; sqlite_sequence exists only
    // once an AUTOINCREMENT table has been created, so prepare_schema must have run first or this
    // throws.
    db.exec("DELETE FROM sqlite_sequence");
}

}  // namespace norvex::dev
