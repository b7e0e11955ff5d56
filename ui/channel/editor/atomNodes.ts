// The inline atoms of a message: mentions of actors, documents and channels, and slash commands.
// Each is selected and deleted as one piece and shows its sigil and label.

import { Node, mergeAttributes } from "@tiptap/core";

interface AtomSpec {
  name: string;
  sigil: string;
  className: string;
  /** Extra attribute kept on the node and shown as a data attribute. */
  extra?: { attr: string; dataAttr: string };
}

const CHIP = "rounded px-1 font-medium";

export const ATOM_SPECS: readonly AtomSpec[] = [
  {
    name: "mentionActor",
    sigil: "@",
    className: `mention-actor ${CHIP} bg-indigo-100 text-indigo-800`,
    extra: { attr: "actorType", dataAttr: "data-actor-type" },
  },
  {
    name: "mentionDocument",
    sigil: "+",
    className: `mention-document ${CHIP} bg-green-100 text-green-800`,
  },
  {
    name: "mentionChannel",
    sigil: "#",
    className: `mention-channel ${CHIP} bg-sky-100 text-sky-800`,
    extra: { attr: "channelType", dataAttr: "data-channel-type" },
  },
  {
    name: "slashCommand",
    sigil: "/",
    className: `slash-command ${CHIP} bg-yellow-100 text-amber-800`,
  },
];

export const ATOM_NODE_NAMES: ReadonlySet<string> = new Set(ATOM_SPECS.map((s) => s.name));

function atomNode(spec: AtomSpec) {
  return Node.create({
    name: spec.name,
    group: "inline",
    inline: true,
    atom: true,
    selectable: true,

    addAttributes() {
      const attrs: Record<string, object> = {
        id: {
          default: null,
          parseHTML: (el: HTMLElement) => el.getAttribute("data-id"),
          renderHTML: (a: Record<string, unknown>) => (a.id ? { "data-id": a.id } : {}),
        },
        label: {
          default: null,
          parseHTML: (el: HTMLElement) => el.getAttribute("data-label"),
          renderHTML: (a: Record<string, unknown>) => (a.label ? { "data-label": a.label } : {}),
        },
      };
      const extra = spec.extra;
      if (extra) {
        attrs[extra.attr] = {
          default: null,
          parseHTML: (el: HTMLElement) => el.getAttribute(extra.dataAttr),
          renderHTML: (a: Record<string, unknown>) =>
            a[extra.attr] ? { [extra.dataAttr]: a[extra.attr] } : {},
        };
      }
      return attrs;
    },

    parseHTML() {
      return [{ tag: `span[data-type="${spec.name}"]` }];
    },

    renderHTML({ node, HTMLAttributes }) {
      return [
        "span",
        mergeAttributes({ "data-type": spec.name, class: spec.className }, HTMLAttributes),
        `${spec.sigil}${(node.attrs.label as string | null) ?? ""}`,
      ];
    },

    renderText({ node }) {
      return `${spec.sigil}${(node.attrs.label as string | null) ?? ""}`;
    },
  });
}

export const AtomNodes = ATOM_SPECS.map(atomNode);
