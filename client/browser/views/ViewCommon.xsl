<?xml version="1.0" encoding="UTF-8"?>
<!-- Shared parts of the data views: the page head with its style, and the small pieces every view
     shows the same way. Plain HTML and CSS: the views carry no script, and every data value is
     written as text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:template name="head">
    <xsl:param name="title"/>
    <head>
      <meta charset="utf-8"/>
      <meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; img-src kestrune-view:"/>
      <title><xsl:value-of select="$title"/></title>
      <style>
body { margin: 0; background: #f7efe6; color: #2a2320; font: 11px/1.35 "DejaVu Sans", Verdana, sans-serif; }
.bar { background: #1a2129; color: #e9eef3; padding: 6px 10px; display: flex; justify-content: space-between; align-items: baseline; }
.bar b { font-size: 12px; letter-spacing: .02em; }
.bar span { color: #b8c2cc; }
.wrap { padding: 8px 8px 12px; }
.empty { margin: 40px 20px; text-align: center; color: #6b5a4c; }
.empty b { display: block; font-size: 13px; color: #3a2e25; margin-bottom: 6px; }
.card { content-visibility: auto; contain-intrinsic-size: auto 90px; background: #fffaf5; border: 1px solid #d8c6b6; border-left: 4px solid #5e9e6e; border-radius: 3px; margin-bottom: 8px; padding: 6px 8px; }
.card.patch { border-left-color: #e0a030; }
.card.newer { border-left-color: #c0392b; }
.card.unknown { border-left-color: #9a8b7e; }
.card.off { opacity: .7; }
.title { display: flex; justify-content: space-between; align-items: baseline; gap: 8px; }
.name { font-weight: bold; font-size: 12px; color: #1f1a17; }
.ver { white-space: nowrap; color: #3a2e25; }
.ver b { color: #660000; }
.where { color: #7a6a5d; font-size: 10px; margin-top: 1px; overflow-wrap: anywhere; }
.sure { display: inline-block; padding: 0 5px; border-radius: 7px; font-size: 9px; background: #e9dfd4; color: #5e4f43; margin-left: 4px; }
.sure.full { background: #dcefe1; color: #1f5a32; }
.sure.weak { background: #f6e2c4; color: #7a4b06; }
h4 { margin: 7px 0 3px; font-size: 10px; text-transform: uppercase; letter-spacing: .06em; color: #6b5a4c; }
table { border-collapse: collapse; width: 100%; }
td, th { padding: 2px 4px; text-align: left; vertical-align: top; }
th { font-size: 9px; text-transform: uppercase; color: #7a6a5d; font-weight: normal; border-bottom: 1px solid #d8c6b6; }
tr.row td { border-bottom: 1px solid #efe4d9; }
.size { white-space: nowrap; color: #5e4f43; text-align: right; }
.st { white-space: nowrap; font-size: 9px; padding: 0 5px; border-radius: 7px; }
.st-cur, .st-any { background: #f6e2c4; color: #7a4b06; }
.st-new { background: #f4d3cf; color: #8a1f14; }
.st-old { background: #ece6e0; color: #7a6a5d; }
.st-x { background: #ece6e0; color: #7a6a5d; }
a { color: #8a1a10; text-decoration: none; }
a:hover { text-decoration: underline; }
a.btn { display: inline-block; background: #660000; color: #fff; padding: 1px 7px; border-radius: 3px; font-size: 10px; margin-right: 3px; }
a.btn.alt { background: #5e4f43; }
.acts { margin-top: 2px; }
.acts a { margin-bottom: 2px; }
.prow { padding: 3px 0 4px; border-bottom: 1px solid #efe4d9; }
.prow:last-child { border-bottom: 0; }
.pl { display: flex; gap: 8px; align-items: baseline; }
.pl .file { flex: 1; word-break: break-all; }
.link { display: flex; gap: 4px; align-items: baseline; padding: 1px 0; }
.link .more { margin-left: auto; white-space: nowrap; font-size: 10px; }
.link .more a { margin-left: 8px; color: #7a6a5d; }
.muted { color: #9a8b7e; }
.ok { color: #1f5a32; }
.flag { font-size: 9px; padding: 0 4px; border-radius: 6px; background: #e9dfd4; color: #5e4f43; white-space: nowrap; }
.flag.on { background: #dcefe1; color: #1f5a32; }
.flag.warn { background: #f6e2c4; color: #7a4b06; }
.vmc { table-layout: fixed; }
.vmc .ver { white-space: normal; }
.vmc td { overflow-wrap: anywhere; }
.vrow { content-visibility: auto; contain-intrinsic-size: auto 40px; }
.vmc td, .vmc th { font-size: 10px; }
.vmc tr.app td { border-top: 1px solid #d8c6b6; background: #fffaf5; }
.vmc tr.sub td { color: #5e4f43; }
.rating { margin: 2px 0; display: flex; align-items: center; gap: 6px; }
.rating .lbl { width: 120px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.meter { flex: 1; height: 8px; background: #ece6e0; border-radius: 4px; overflow: hidden; }
.meter i { display: block; height: 100%; background: #9a8b7e; }
.meter i.cur { background: #660000; }
.meter i.best { background: #5e9e6e; }
.score { width: 70px; text-align: right; white-space: nowrap; color: #5e4f43; }
      </style>
    </head>
  </xsl:template>

  <!-- The version an application was identified as, and how sure the match is. -->
  <xsl:template name="version">
    <xsl:variable name="weight" select="v[@v_id = current()/@v_id][1]/@v_weight"/>
    <span class="ver">
      <xsl:choose>
        <xsl:when test="@v_id = '-1' or @v_id = '0' or not(@v_id)">
          <span class="muted"><xsl:value-of select="@v_name"/><xsl:if test="not(@v_name)">Not identified</xsl:if></span>
        </xsl:when>
        <xsl:otherwise>Version <b><xsl:value-of select="@v_name"/></b></xsl:otherwise>
      </xsl:choose>
      <xsl:if test="$weight != '' and number(translate($weight, ',', '.')) = number(translate($weight, ',', '.'))">
        <xsl:variable name="percent" select="round(number(translate($weight, ',', '.')) * 100)"/>
        <span>
          <xsl:attribute name="class">sure<xsl:choose><xsl:when test="$percent &gt;= 100"> full</xsl:when><xsl:when test="$percent &lt; 75"> weak</xsl:when></xsl:choose></xsl:attribute>
          <xsl:choose>
            <xsl:when test="$percent &gt;= 100">exact match</xsl:when>
            <xsl:otherwise><xsl:value-of select="$percent"/>% match</xsl:otherwise>
          </xsl:choose>
        </span>
      </xsl:if>
    </span>
  </xsl:template>

  <!-- Where an application lies: computer, drive and folder as found. -->
  <xsl:template name="where">
    <xsl:value-of select="ancestor::m[1]/@m_text"/><xsl:value-of select="ancestor::d[1]/@d_text"/>
    <xsl:if test="ancestor::c[1]/@c_text"> on <xsl:value-of select="ancestor::c[1]/@c_text"/></xsl:if>
  </xsl:template>

  <!-- The state an application's card shows: patches to apply, a newer version, or up to date. -->
  <xsl:template name="state">
    <xsl:choose>
      <xsl:when test="@v_id = '-1' or @v_id = '0' or not(@v_id)">unknown</xsl:when>
      <xsl:when test="u[@u_status = 'cur' or @u_status = 'any']">patch</xsl:when>
      <xsl:when test="u[@u_status = 'new']">newer</xsl:when>
      <xsl:otherwise>current</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="status-text">
    <xsl:param name="status" select="@u_status"/>
    <span class="st st-{$status}">
      <xsl:choose>
        <xsl:when test="$status = 'cur'">Applies</xsl:when>
        <xsl:when test="$status = 'any'">Applies</xsl:when>
        <xsl:when test="$status = 'new'">Later version</xsl:when>
        <xsl:when test="$status = 'old'">Earlier version</xsl:when>
        <xsl:otherwise>Version unknown</xsl:otherwise>
      </xsl:choose>
    </span>
  </xsl:template>

  <!-- One patch: its file, size and status, then the install and download links. -->
  <xsl:template match="u" mode="patch">
    <div class="prow">
      <div class="pl">
        <span class="file"><xsl:value-of select="@u_filename"/><xsl:if test="not(@u_filename)">Patch <xsl:value-of select="@u_id"/></xsl:if></span>
        <span class="size"><xsl:value-of select="@u_filesize_txt"/></span>
        <xsl:call-template name="status-text"/>
      </div>
      <div class="acts">
        <a class="btn" href="about:blank//install/x{@u_id}x" title="Run the downloaded patch">Install</a>
        <xsl:for-each select="l">
          <a class="btn alt" href="about:blank//1/x{@l_id}x" title="Download the patch">
            <xsl:choose>
              <xsl:when test="@l_server">Download · <xsl:value-of select="@l_server"/></xsl:when>
              <xsl:otherwise>Download</xsl:otherwise>
            </xsl:choose>
          </a>
        </xsl:for-each>
        <xsl:if test="l[1]"><a href="about:blank//10/x{l[1]/@l_id}x" title="Show the patch's page">Details</a></xsl:if>
      </div>
    </div>
  </xsl:template>

  <!-- An application's own links: its page in the pane, in the browser, or a download. -->
  <xsl:template match="l" mode="link">
    <div class="link">
      <a href="about:blank//10/x{@l_id}x" title="Show this page here">
        <xsl:value-of select="@l_name"/><xsl:if test="not(@l_name)">Link <xsl:value-of select="@l_id"/></xsl:if>
      </a>
      <xsl:if test="@l_server"><span class="muted"> · <xsl:value-of select="@l_server"/></span></xsl:if>
      <span class="more">
        <a href="about:blank//web/x{@l_id}x" title="Open in your web browser">open in browser</a>
        <a href="about:blank//download/x{@l_id}x" title="Download with the download tool">download</a>
      </span>
    </div>
  </xsl:template>

  <!-- A driver's ratings: one bar per rated version. -->
  <xsl:template match="r" mode="rating">
    <h4><xsl:value-of select="@r_name"/><xsl:if test="not(@r_name)">Rating</xsl:if></h4>
    <xsl:for-each select=".//rs">
      <div class="rating">
        <span class="lbl">
          <xsl:choose>
            <xsl:when test="@rs_status = 'cur'"><b>Your version</b></xsl:when>
            <xsl:when test="@rs_status = 'new'">Newer version</xsl:when>
            <xsl:when test="@rs_status = 'old'">Older version</xsl:when>
            <xsl:when test="@rs_status = 'N/A'">Any version</xsl:when>
            <xsl:otherwise>Not rated</xsl:otherwise>
          </xsl:choose>
          <xsl:if test="@v_name"> <xsl:value-of select="@v_name"/></xsl:if>
          <xsl:if test="@rs_highest = '1'"> ★</xsl:if>
        </span>
        <span class="meter"><i style="width: {number(@rs_percent)}%">
          <xsl:attribute name="class"><xsl:choose><xsl:when test="@rs_status = 'cur'">cur</xsl:when><xsl:when test="@rs_highest = '1'">best</xsl:when></xsl:choose></xsl:attribute>
        </i></span>
        <span class="score">
          <xsl:choose>
            <xsl:when test="@rs_score = '-1'">no score</xsl:when>
            <xsl:otherwise><xsl:value-of select="@rs_score"/><xsl:if test="../@r_max_score &gt; 0"> / <xsl:value-of select="../@r_max_score"/></xsl:if></xsl:otherwise>
          </xsl:choose>
        </span>
      </div>
    </xsl:for-each>
  </xsl:template>

</xsl:stylesheet>
