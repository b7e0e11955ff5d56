// Trigger-character suggestions: "@" actors, "#" channels, "+" documents and, in the composer,
// "/" commands. Each fetches its rows from the server on every change of its query.

import { Extension, type Editor, type Range } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import { Suggestion, type SuggestionProps } from "@tiptap/suggestion";
import type { ApiClient } from "../../api/client";
import { apiPath, withQuery } from "../../api/paths";
import type { ChannelMentionCandidate, Document, MentionCandidate } from "../../api/types";
import type { SuggestionHub, SuggestionItem, SuggestionKind } from "./suggestionHub";

export interface SuggestionSource {
  client: Pick<ApiClient, "get">;
  channelId: () => string;
}

export const COMMANDS: readonly SuggestionItem[] = [
  { kind: "command", id: "plan", label: "plan", description: "Afficher le plan en cours" },
  { kind: "command", id: "actions", label: "actions", description: "Actions en attente" },
  { kind: "command", id: "status", label: "status", description: "Statut des agents" },
];

export function filterCommands(query: string): SuggestionItem[] {
  const q = query.toLowerCase();
  return COMMANDS.filter(
    (c) => c.label.includes(q) || (c.description ?? "").toLowerCase().includes(q),
  );
}

/** The three server calls; a failed call gives an empty list. */
export async function fetchSuggestions(
  kind: SuggestionKind,
  query: string,
  source: SuggestionSource,
): Promise<SuggestionItem[]> {
  const channel = source.channelId();
  try {
    switch (kind) {
      case "actor": {
        const rows = await source.client.get<MentionCandidate[]>(
          withQuery(apiPath`/channels/${channel}/mentionable_actors`, [["q", query]]),
        );
        return (rows ?? []).map((a) => ({
          kind,
          id: a.id,
          label: a.name || a.displayName || a.label || "",
          detail: a.type ?? null,
          isMember: a.isMember !== false,
        }));
      }
      case "channel": {
        const rows = await source.client.get<ChannelMentionCandidate[]>(
          withQuery(apiPath`/channels/${channel}/mentionable_channels`, [["q", query]]),
        );
        return (rows ?? []).map((c) => ({
          kind,
          id: c.id,
          label: c.name || c.label || "",
          detail: c.channelType ?? null,
        }));
      }
      case "document": {
        const rows = await source.client.get<(Document & { label?: string | null })[]>(
          withQuery(apiPath`/channels/${channel}/mentionable_documents`, [
            ["q", query || undefined],
          ]),
        );
        return (rows ?? []).map((d) => ({
          kind,
          id: d.id,
          label: d.name || d.label || "",
          detail: d.contentType ?? null,
        }));
      }
      case "command":
        return filterCommands(query);
    }
  } catch {
    return [];
  }
}

const NODE_BY_KIND: Record<SuggestionKind, string> = {
  actor: "mentionActor",
  document: "mentionDocument",
  channel: "mentionChannel",
  command: "slashCommand",
};

function atomAttrs(item: SuggestionItem): Record<string, unknown> {
  switch (item.kind) {
    case "actor":
      return { id: item.id, label: item.label, actorType: item.detail ?? null };
    case "channel":
      return { id: item.id, label: item.label, channelType: item.detail ?? null };
    default:
      return { id: item.id, label: item.label };
  }
}

/** Replaces trigger and query with the atom and one space, reusing a space already there. */
export function insertAtom(editor: Editor, range: Range, item: SuggestionItem): void {
  const to =
    editor.state.doc.textBetween(range.to, range.to + 1, "\0", "\0") === " "
      ? range.to + 1
      : range.to;
  editor
    .chain()
    .focus()
    .insertContentAt({ from: range.from, to }, [
      { type: NODE_BY_KIND[item.kind], attrs: atomAttrs(item) },
      { type: "text", text: " " },
    ])
    .run();
}

interface TriggerSpec {
  kind: SuggestionKind;
  char: string;
  allowSpaces: boolean;
  startOfLine: boolean;
}

const TRIGGERS: readonly TriggerSpec[] = [
  { kind: "actor", char: "@", allowSpaces: true, startOfLine: false },
  { kind: "channel", char: "#", allowSpaces: true, startOfLine: false },
  { kind: "document", char: "+", allowSpaces: true, startOfLine: false },
  { kind: "command", char: "/", allowSpaces: false, startOfLine: true },
];

export interface SuggestionOptions {
  hub: SuggestionHub;
  source: SuggestionSource;
  commands: boolean;
}

function suggestionPlugin(editor: Editor, trigger: TriggerSpec, options: SuggestionOptions) {
  const { hub, source } = options;
  let popupOpen = false;
  const anchorOf = (props: SuggestionProps<SuggestionItem>) => () => props.clientRect?.() ?? null;

  return Suggestion<SuggestionItem>({
    editor,
    pluginKey: new PluginKey(`suggestion-${trigger.kind}`),
    char: trigger.char,
    allowSpaces: trigger.allowSpaces,
    startOfLine: trigger.startOfLine,
    allowedPrefixes: [" "],
    // The plugin drops the rows of a query that is no longer current.
    items: ({ query }) => fetchSuggestions(trigger.kind, query, source),
    command: ({ editor: ed, range, props }) => insertAtom(ed, range, props),
    render: () => ({
      onStart: (props) => {
        popupOpen = true;
        hub.open({
          kind: trigger.kind,
          items: props.items,
          anchor: anchorOf(props),
          choose: (item) => props.command(item),
        });
      },
      onUpdate: (props) => {
        if (!popupOpen) return;
        hub.update(trigger.kind, {
          items: props.items,
          anchor: anchorOf(props),
          choose: (item) => props.command(item),
        });
      },
      onKeyDown: ({ event }) => {
        if (!popupOpen) return false;
        switch (event.key) {
          case "ArrowUp":
            hub.move(-1);
            return true;
          case "ArrowDown":
            hub.move(1);
            return true;
          case "Enter":
          case "Tab":
            hub.chooseHighlighted();
            return true;
          case "Escape":
            popupOpen = false;
            hub.close(trigger.kind);
            return true;
          default:
            return false;
        }
      },
      onExit: () => {
        if (popupOpen) hub.close(trigger.kind);
        popupOpen = false;
      },
    }),
  });
}

/** All trigger suggestions of one editor, reporting to its hub. */
export function createSuggestions(options: SuggestionOptions) {
  return Extension.create({
    name: "messageSuggestions",
    addProseMirrorPlugins() {
      return TRIGGERS.filter((t) => options.commands || t.kind !== "command").map((t) =>
        suggestionPlugin(this.editor, t, options),
      );
    },
  });
}
