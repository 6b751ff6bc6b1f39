<?xml version="1.0" encoding="UTF-8"?>
<!-- Version Management Console for graphics drivers: the games console's table, with the drivers'
     ratings under each driver. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="VMCGames.xslt"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>
  <xsl:param name="kind" select="'Drivers'"/>

  <xsl:template match="a" mode="vmc-rows">
    <xsl:apply-imports/>
    <xsl:if test="r">
      <tr class="sub"><td colspan="5"><xsl:apply-templates select="r" mode="rating"/></td></tr>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
