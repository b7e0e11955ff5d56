import { useEffect, useMemo, useState } from "react";
import { Archive, Check, Copy, Lock, Trash2, UserPlus } from "lucide-react";
import { createPortal } from "react-dom";
import { useApi } from "../../api/context";
import { notificationPreferenceOf } from "../../api/records";
import type { ChannelChange } from "../../api/resources/channels";
import type { Channel, Member, NotificationPreference } from "../../api/types";
import { channelDisplayName } from "../../common/ChannelTypeIcon";
import { CloseButton } from "../../common/CloseButton";
import { formatLongDate } from "../../common/dateTime";
import { useModalLayer } from "../../common/useModalLayer";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { useGroupedMembers } from "../../state/groupMembers";
import { AddPeopleView } from "./AddPeopleView";
import { EditableField } from "./EditableField";
import { MemberRow } from "./MemberRow";
import { memberSections } from "./memberFilter";
import { NotificationLevelMenu } from "./NotificationLevelMenu";

export type DetailsTab = "about" | "members" | "settings";
type EditedKey = "name" | "topic" | "description";

const COPIED_MS = 2000;

export interface ChannelDetailsDialogProps {
  channel: Channel;
  open: boolean;
  onClose: () => void;
  onChannelUpdated: (change: Partial<Channel>) => void;
  onChannelDeleted: () => void;
  currentUserId: string;
  initialTab?: DetailsTab;
}

/** About, members and settings of a channel, with its notification level. */
export function ChannelDetailsDialog(props: ChannelDetailsDialogProps) {
  const { channel, open, onClose } = props;
  useModalLayer(open, onClose);
  if (!open) return null;
  const layer = document.getElementById("modal-portal") ?? document.body;
  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div
        className="absolute inset-0 bg-black/40 backdrop-blur-sm"
        onClick={onClose}
        data-testid="modal-backdrop"
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={channelDisplayName(channel)}
        data-testid="channel-details"
        className="relative flex max-h-[90vh] w-full max-w-[32rem] flex-col overflow-hidden rounded-xl bg-white shadow-2xl"
      >
        <DetailsBody {...props} />
      </div>
    </div>,
    layer,
  );
}

function DetailsBody({
  channel,
  onClose,
  onChannelUpdated,
  onChannelDeleted,
  currentUserId,
  initialTab = "about",
}: ChannelDetailsDialogProps) {
  const api = useApi();
  const [tab, setTab] = useState<DetailsTab>(initialTab);
  const [memberCount, setMemberCount] = useState(channel.membershipsCount ?? 0);
  const [level, setLevel] = useState<NotificationPreference>(notificationPreferenceOf(channel));
  const [editing, setEditing] = useState<EditedKey | null>(null);
  const isAdmin = channel.memberRole === "admin" || channel.memberRole === "owner";
  const isOwner = channel.memberRole === "owner";
  const isDirect = channel.channelType === "direct";
  const prefixed = channelDisplayName(channel);

  const chooseLevel = (next: NotificationPreference) => {
    setLevel(next);
    api.channels.updateMembership(channel.id, next).then(
      (answer) => onChannelUpdated({ notificationPreference: answer.notificationPreference }),
      () => setLevel(notificationPreferenceOf(channel)),
    );
  };
  const save = (key: EditedKey, text: string) => {
    const change = { [key]: text } as ChannelChange;
    api.channels.update(channel.id, change).then(
      () => onChannelUpdated(change as Partial<Channel>),
      () => undefined,
    );
    setEditing(null);
  };
  const leave = () => {
    api.channels.leave(channel.id).then(
      () => {
        onClose();
        onChannelDeleted();
      },
      () => undefined,
    );
  };
  const field = (key: EditedKey, label: string, hint?: string, shown?: string) => (
    <EditableField
      label={label}
      value={shown ?? String(channel[key] ?? "")}
      hint={hint}
      editing={editing === key}
      canEdit={isAdmin}
      onStartEdit={() => setEditing(key)}
      onSave={(text) => save(key, text)}
      onCancel={() => setEditing(null)}
    />
  );
  const nameField = field(
    "name",
    translate("common.detailsChannelName", { defaultValue: "Nom du canal" }),
    "—",
    channel.name ? prefixed : "",
  );

  const tabs: { id: DetailsTab; label: string }[] = [
    { id: "about", label: translate("common.detailsAbout", { defaultValue: "À propos de" }) },
    {
      id: "members",
      label: `${translate("common.members", { defaultValue: "Membres" })} ${memberCount}`,
    },
    { id: "settings", label: translate("common.settings", { defaultValue: "Paramètres" }) },
  ];

  return (
    <>
      <div className="flex flex-col gap-3 border-b border-slate-200 px-5 pt-4">
        <div className="flex items-center justify-between">
          <h2 className="truncate text-xl font-bold text-slate-900">{prefixed}</h2>
          <CloseButton onClick={onClose} />
        </div>
        <div>
          <NotificationLevelMenu level={level} onChoose={chooseLevel} />
        </div>
        <div role="tablist" className="flex gap-4 text-sm">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              data-testid={`details-tab-${entry.id}`}
              onClick={() => setTab(entry.id)}
              className={`-mb-px border-b-2 pb-2 ${tab === entry.id ? "border-blue-600 font-medium text-slate-900" : "border-transparent text-slate-500"}`}
            >
              {entry.label}
            </button>
          ))}
        </div>
      </div>
      <div className="min-h-[400px] overflow-y-auto bg-slate-50 p-5">
        {tab === "about" ? (
          <div className="flex flex-col gap-3">
            <div className="rounded-lg border border-slate-200 bg-white">{nameField}</div>
            <div className="divide-y divide-slate-100 rounded-lg border border-slate-200 bg-white">
              {field(
                "topic",
                translate("common.detailsTopic", { defaultValue: "Thème" }),
                translate("common.detailsAddTopic", { defaultValue: "Ajouter un thème" }),
              )}
              {field(
                "description",
                translate("common.detailsDescription", { defaultValue: "Description" }),
                translate("common.detailsAddDescription", {
                  defaultValue: "Ajouter une description",
                }),
              )}
              <div className="px-4 py-3 text-sm">
                <span className="font-semibold text-slate-800">
                  {translate("common.detailsCreatedBy", { defaultValue: "Créé par" })}
                </span>
                <p className="mt-1 text-slate-700">
                  {channel.creatorName || "—"}
                  {channel.createdAt
                    ? ` ${translate("common.detailsOnDate", {
                        date: formatLongDate(channel.createdAt),
                        defaultValue: `le ${formatLongDate(channel.createdAt)}`,
                      })}`
                    : ""}
                </p>
              </div>
              {isDirect ? null : (
                <div className="px-4 py-3">
                  <button
                    type="button"
                    onClick={leave}
                    className="text-sm font-medium text-red-600 hover:underline"
                  >
                    {translate("common.leaveChannel", { defaultValue: "Quitter" })}
                  </button>
                </div>
              )}
            </div>
            <ChannelIdLine id={channel.id} />
          </div>
        ) : tab === "members" ? (
          <MembersTab
            channel={channel}
            prefixed={prefixed}
            isAdmin={isAdmin}
            currentUserId={currentUserId}
            onCount={setMemberCount}
          />
        ) : (
          <SettingsTab
            channel={channel}
            isAdmin={isAdmin}
            isOwner={isOwner}
            nameField={nameField}
            onGone={() => {
              onClose();
              onChannelDeleted();
            }}
          />
        )}
      </div>
    </>
  );
}

function ChannelIdLine({ id }: { id: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <p className="flex items-center gap-2 text-xs text-slate-500" data-testid="channel-id-line">
      {translate("common.detailsChannelId", { defaultValue: "ID du canal" })} :{" "}
      {id.slice(0, 10).toUpperCase()}
      <button
        type="button"
        title="Copy"
        aria-label="Copy"
        onClick={() => {
          void navigator.clipboard?.writeText(id).then(
            () => setCopied(true),
            () => undefined,
          );
        }}
        className="rounded p-0.5 hover:bg-slate-200"
      >
        <Copy className="h-3.5 w-3.5" />
      </button>
      {copied ? (
        <span className="flex items-center gap-1 text-green-600">
          <Check className="h-3.5 w-3.5" aria-hidden="true" />
          {translate("common.detailsCopied", { defaultValue: "Copié !" })}
        </span>
      ) : null}
    </p>
  );
}

function MembersTab({
  channel,
  prefixed,
  isAdmin,
  currentUserId,
  onCount,
}: {
  channel: Channel;
  prefixed: string;
  isAdmin: boolean;
  currentUserId: string;
  onCount: (count: number) => void;
}) {
  const api = useApi();
  const [members, setMembers] = useState<Member[] | null>(null);
  const [search, setSearch] = useState("");
  const [adding, setAdding] = useState(false);
  useEffect(() => {
    let current = true;
    api.channels.members(channel.id).then(
      (answer) => {
        if (current) setMembers(answer.members ?? []);
      },
      () => {
        if (current) setMembers((held) => held ?? []);
      },
    );
    return () => {
      current = false;
    };
  }, [api, channel.id]);
  useEffect(() => {
    if (members) onCount(members.length);
  }, [members, onCount]);
  const groups = useGroupedMembers(members ?? []);
  const memberIds = useMemo(() => new Set((members ?? []).map((m) => m.id)), [members]);

  if (adding) {
    return (
      <AddPeopleView
        channelId={channel.id}
        title={translate("common.detailsAddPeopleTo", {
          name: prefixed,
          defaultValue: `Ajouter des personnes à ${prefixed}`,
        })}
        subtitle={prefixed}
        memberIds={memberIds}
        onAdded={(member) => {
          setMembers((held) => [...(held ?? []), member]);
          channelStore.getState().bumpMembersVersion(channel.id);
        }}
        onDone={() => setAdding(false)}
      />
    );
  }
  const remove = (member: Member) => {
    api.channels.removeMember(channel.id, member.id).then(
      () => {
        setMembers((held) => (held ?? []).filter((m) => m.id !== member.id));
        channelStore.getState().bumpMembersVersion(channel.id);
      },
      () => undefined,
    );
  };
  return (
    <div className="flex flex-col gap-3">
      <input
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        placeholder={translate("common.detailsFindMembers", {
          defaultValue: "Trouver des membres",
        })}
        className="rounded-md border border-slate-300 bg-white px-3 py-1.5 text-sm outline-none focus:border-blue-500"
      />
      <button
        type="button"
        onClick={() => setAdding(true)}
        className="flex items-center gap-3 rounded-md px-2 py-1.5 text-sm font-medium text-slate-800 hover:bg-white"
      >
        <span className="flex h-9 w-9 items-center justify-center rounded-md bg-blue-100 text-blue-600">
          <UserPlus className="h-4 w-4" aria-hidden="true" />
        </span>
        {translate("common.detailsAddPeople", { defaultValue: "Ajouter des personnes" })}
      </button>
      {members === null ? (
        <ul className="flex flex-col gap-2" aria-hidden="true">
          {[0, 1, 2, 3, 4].map((i) => (
            <li key={i} className="h-9 animate-pulse rounded-md bg-slate-200/70" />
          ))}
        </ul>
      ) : (
        memberSections(groups, search).map((section) => (
          <section key={section.id}>
            <h4 className="mb-1 text-[11px] font-semibold tracking-wide text-slate-500">
              {section.label.toUpperCase()} — {section.members.length}
            </h4>
            <ul>
              {section.members.map((member) => (
                <MemberRow
                  key={member.id}
                  member={member}
                  avatarClass="h-9 w-9 rounded-md"
                  self={member.id === currentUserId}
                  trailing={
                    isAdmin && member.id !== currentUserId && member.role !== "owner" ? (
                      <button
                        type="button"
                        onClick={() => remove(member)}
                        className="text-xs font-medium text-red-600 hover:underline"
                      >
                        {translate("common.detailsRemove", { defaultValue: "Supprimer" })}
                      </button>
                    ) : null
                  }
                />
              ))}
            </ul>
          </section>
        ))
      )}
    </div>
  );
}

function SettingsTab({
  channel,
  isAdmin,
  isOwner,
  nameField,
  onGone,
}: {
  channel: Channel;
  isAdmin: boolean;
  isOwner: boolean;
  nameField: React.ReactNode;
  onGone: () => void;
}) {
  const api = useApi();
  const [asking, setAsking] = useState(false);
  const isDirect = channel.channelType === "direct";
  return (
    <div className="flex flex-col gap-3">
      <div className="rounded-lg border border-slate-200 bg-white">{nameField}</div>
      {isAdmin && !isDirect ? (
        <div className="divide-y divide-slate-100 rounded-lg border border-slate-200 bg-white text-sm">
          {channel.channelType === "public" ? (
            // No request converts a channel yet: the row says what exists without pretending.
            <p className="flex items-center gap-2 px-4 py-3 text-slate-400" aria-disabled="true">
              <Lock className="h-4 w-4" aria-hidden="true" />
              {translate("common.detailsConvertPrivate", {
                defaultValue: "Convertir en canal privé",
              })}
            </p>
          ) : null}
          {isOwner ? (
            <button
              type="button"
              onClick={() => api.channels.archive(channel.id).then(onGone, () => undefined)}
              className="flex w-full items-center gap-2 px-4 py-3 text-left text-red-600 hover:bg-red-50"
            >
              <Archive className="h-4 w-4" aria-hidden="true" />
              {translate("common.detailsArchiveChannel", {
                defaultValue: "Archiver le canal pour tout le monde",
              })}
            </button>
          ) : null}
        </div>
      ) : null}
      {isOwner ? (
        <div className="rounded-lg border border-red-300 bg-white p-4 text-sm">
          {asking ? (
            <div className="flex flex-col gap-3">
              <p className="text-slate-700">
                {translate("common.detailsDeleteConfirm", {
                  defaultValue:
                    "Êtes-vous sûr de vouloir supprimer définitivement ce canal ? Tous les messages, fichiers et données seront perdus. Cette action est irréversible.",
                })}
              </p>
              <div className="flex gap-2">
                <button
                  type="button"
                  onClick={() =>
                    api.channels.destroy(channel.id).then(onGone, () => setAsking(false))
                  }
                  className="rounded-md bg-red-600 px-3 py-1.5 font-medium text-white"
                >
                  {translate("common.detailsDeleteChannel", {
                    defaultValue: "Supprimer définitivement le canal",
                  })}
                </button>
                <button
                  type="button"
                  onClick={() => setAsking(false)}
                  className="px-3 py-1.5 text-slate-600"
                >
                  {translate("common.detailsCancel", { defaultValue: "Annuler" })}
                </button>
              </div>
            </div>
          ) : (
            <button
              type="button"
              onClick={() => setAsking(true)}
              className="flex items-center gap-2 text-red-600"
            >
              <Trash2 className="h-4 w-4" aria-hidden="true" />
              {translate("common.detailsDeleteChannel", {
                defaultValue: "Supprimer définitivement le canal",
              })}
            </button>
          )}
        </div>
      ) : null}
    </div>
  );
}
